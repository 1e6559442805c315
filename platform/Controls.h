#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include <functional>
#include <string>
#include <string_view>

// Thin controls over Qt's widgets whose text speaks the program's 8-bit code page, so that the
// window reads and writes its fields as Windows-1252 bytes.
namespace platform {

class TextControl
{
public:
    virtual ~TextControl() = default;
    // The whole current text.
    virtual std::string Text() const = 0;
    // Replaces the whole text.
    virtual void SetText(std::string_view text) = 0;
};

// One line of text.
class TEdit : public QLineEdit, public TextControl
{
public:
    explicit TEdit(QWidget* parent = nullptr);
    std::string Text() const override;
    void SetText(std::string_view text) override;
};

// Several lines, separated by CR LF in its text. Enter breaks the line; Tab moves on.
class TMemo : public QPlainTextEdit, public TextControl
{
public:
    explicit TMemo(QWidget* parent = nullptr);
    std::string Text() const override;
    void SetText(std::string_view text) override;
};

// An editable drop-down list: its text is that of its edit part, whether picked or typed.
class TComboBox : public QComboBox, public TextControl
{
public:
    explicit TComboBox(QWidget* parent = nullptr);
    std::string Text() const override;
    void SetText(std::string_view text) override;
    // The list opens on the item that the text names, or on none.
    void showPopup() override;
};

// A caption or picture that runs OnClick when the left mouse button is released over it.
class TClickLabel : public QLabel
{
public:
    explicit TClickLabel(QWidget* parent = nullptr);
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A picture button that shows a colour beside its picture: a line on the right where the picture
// leaves room, inside an outline along the button's edge that contrasts with the colour. The
// picture itself is drawn as ever.
class TColorButton : public QToolButton
{
public:
    explicit TColorButton(QWidget* parent = nullptr);
    QColor ShownColor() const { return shown_; }
    void SetShownColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor shown_ = Qt::black;
};

} // namespace platform
