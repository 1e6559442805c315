#include "platform/Controls.h"

#include "platform/Ansi.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

#include <limits>

namespace platform {

// Qt cuts an edit box's text at 32767 characters without a word; an ad file's texts have no
// such limit, and a text loaded whole must be saved whole.
constexpr int kNoLengthLimit = std::numeric_limits<int>::max();

TEdit::TEdit(QWidget* parent) : QLineEdit(parent)
{
    setMaxLength(kNoLengthLimit);
}

std::string TEdit::Text() const
{
    return ansi::encode(text());
}

void TEdit::SetText(std::string_view text)
{
    setText(ansi::decodeText(text));
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
}

std::string TMemo::Text() const
{
    // The raw text, because toPlainText() turns no-break spaces into blanks.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    const std::string bytes = ansi::encode(text);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (const char c : bytes) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

void TMemo::SetText(std::string_view text)
{
    // The document keeps paragraphs, not line-end bytes: CR LF, a lone CR and a lone LF each
    // become one line break, which Text() gives back as CR LF.
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            lines += text[i];
        }
    }
    setPlainText(ansi::decodeText(lines));
}

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    lineEdit()->setMaxLength(kNoLengthLimit);
    // What the user types is the value: it is neither completed nor added to the list.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
}

std::string TComboBox::Text() const
{
    return ansi::encode(currentText());
}

void TComboBox::SetText(std::string_view text)
{
    setEditText(ansi::decodeText(text));
}

TClickLabel::TClickLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick)
        OnClick();
    QLabel::mouseReleaseEvent(event);
}

TColorButton::TColorButton(QWidget* parent) : QToolButton(parent) {}

void TColorButton::SetShownColor(const QColor& color)
{
    shown_ = color;
    update();
}

void TColorButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setPen(shown_);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // The style draws the picture a pixel in from the left and scaled to leave two columns free
    // on the right; the frame takes the outer one.
    painter.fillRect(QRect(width() - 2, 1, 1, height() - 2), shown_);
}

} // namespace platform
