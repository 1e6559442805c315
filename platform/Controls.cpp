#include "platform/Controls.h"

#include "core/ad/AdFields.h"
#include "platform/Ansi.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <limits>

namespace platform {

// Qt cuts an edit box's text at 32767 characters without a word; an ad file's texts have no
// such limit, and a text loaded whole must be saved whole.
constexpr int kNoLengthLimit = std::numeric_limits<int>::max();
// No word of a real description is this long, and a line of the memo holds far fewer characters.
constexpr std::size_t kLongestWord = 1000;

namespace {

// To a screen reader a caption or picture that opens something is a link, and pressing it
// clicks it.
class ClickLabelAccessible final : public QAccessibleWidget
{
public:
    explicit ClickLabelAccessible(TClickLabel* label) : QAccessibleWidget(label, QAccessible::Link)
    {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        const auto& click = static_cast<TClickLabel*>(widget())->OnClick;
        if (action == pressAction() && click)
            click();
    }
};

// Qt names a combo box on Linux by its current text and leaves its label to a relation with a
// label whose buddy it is; a size choice has no label of its own. Its name is its accessible
// name, its value the text, and pressing it opens the list.
class ChoiceAccessible final : public QAccessibleWidget
{
public:
    explicit ChoiceAccessible(TComboBox* choice) : QAccessibleWidget(choice, QAccessible::ComboBox)
    {
        addControllingSignal(QStringLiteral("currentTextChanged(QString)"));
    }
    QString text(QAccessible::Text t) const override
    {
        auto* choice = static_cast<TComboBox*>(widget());
        if (t == QAccessible::Value)
            return choice->currentText();
        if (t == QAccessible::Name && !choice->accessibleName().isEmpty())
            return choice->accessibleName();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction())
            static_cast<TComboBox*>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

// Black around a light colour, white around a dark one: either way the colour shows, a white one
// on a light page too.
QColor outlineFor(const QColor& color)
{
    constexpr int kLightFrom = 128;
    const int luma = (299 * color.red() + 587 * color.green() + 114 * color.blue()) / 1000;
    return luma >= kLightFrom ? QColor(Qt::black) : QColor(Qt::white);
}

QAccessibleInterface* controlAccessible(const QString& className, QObject* object)
{
    if (className == u"QLabel") {
        if (auto* label = dynamic_cast<TClickLabel*>(object))
            return new ClickLabelAccessible(label);
    } else if (className == u"QComboBox") {
        if (auto* choice = dynamic_cast<TComboBox*>(object))
            return new ChoiceAccessible(choice);
    }
    return nullptr;
}

// Installed once, by the first control that needs it.
void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(controlAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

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
    return MemoLineBreaks(ansi::encode(text));
}

void TMemo::SetText(std::string_view text)
{
    // The document keeps paragraphs, not line-end bytes: CR LF, a lone CR and a lone LF each
    // become one line break, which Text() gives back as CR LF.
    std::string lines;
    lines.reserve(text.size());
    std::size_t run = 0;
    std::size_t longestRun = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            lines += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            lines += c;
        }
        run = c == ' ' || c == '\t' || c == '\r' || c == '\n' ? 0 : run + 1;
        longestRun = std::max(longestRun, run);
    }
    // Qt lays out a word wider than the memo anew from its start for every line it breaks off,
    // so a paragraph of one long word (a legacy file's lines, glued together) took minutes.
    // Broken anywhere it takes linear time; a text of ordinary words still wraps between them.
    setWordWrapMode(longestRun > kLongestWord ? QTextOption::WrapAnywhere
                                              : QTextOption::WrapAtWordBoundaryOrAnywhere);
    setPlainText(ansi::decodeText(lines));
}

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent)
{
    installAccessibility();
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

void TComboBox::showPopup()
{
    // Qt opens the list on the item last picked, whatever has been typed or set since; the
    // text is left as it is.
    QComboBox::showPopup();
    const int item = findText(currentText(), Qt::MatchExactly);
    const QModelIndex named =
        item < 0 ? QModelIndex() : model()->index(item, modelColumn(), rootModelIndex());
    view()->selectionModel()->setCurrentIndex(named, QItemSelectionModel::ClearAndSelect);
    if (named.isValid())
        view()->scrollTo(named);
}

TClickLabel::TClickLabel(QWidget* parent) : QLabel(parent)
{
    installAccessibility();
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
    painter.setPen(outlineFor(shown_));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // The style draws the picture a pixel in from the left and scaled to leave two columns free
    // on the right: the outline takes the outer one, the colour the inner.
    painter.fillRect(QRect(width() - 2, 1, 1, height() - 2), shown_);
}

} // namespace platform
