/*
 * Gives Qt accessibility interfaces to widgets: setRole tags a widget with a role in a dynamic
 * property, installs roleFactory the first time, and drops any interface already made so the next
 * query goes through the factory. roleFactory gives every QLineEdit an EditLine with text runs
 * that cover their characters, and tagged widgets the role asked for: labels become pressable,
 * text views walkable line by line, other widgets plain. Offsets throughout are clamped into 0 to
 * characterCount.
 */
#include "AccessibleRoles.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextEdit>
#include <QVariant>

#include <algorithm>

namespace {

// The tagged role, stored as an int on the widget.
const char RoleProperty[] = "quelmarkAccessibleRole";

// A clickable label: named by its text, or by its accessible name when it shows a picture.
class PressableLabel : public QAccessibleWidget
{
public:
    PressableLabel(QLabel *label, QAccessible::Role role)
        : QAccessibleWidget(label, role)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const QString own = QAccessibleWidget::text(kind);
        // A name set on the label wins; without one the label's own text is read.
        if (kind == QAccessible::Name && own.isEmpty())
            return static_cast<QLabel *>(widget())->text();
        return own;
    }

    // Press is the one action offered.
    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &name) override
    {
        // Other action names, and a disabled label, do nothing.
        if (name != pressAction() || !widget()->isEnabled())
            return;
        // The label's handlers run on a left click, as they do for the mouse.
        const QPointF centre = QRectF(widget()->rect()).center();
        const QPointF global = widget()->mapToGlobal(centre);
        // A press at the centre with the left button held, then a release with no button held, the
        // pair a real click sends.
        QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &release);
    }
};

// A read-only text view as a document a screen reader walks with the caret, line by line.
// NOTE: Qt tells a QTextBrowser as a label, which screen readers read as one block, if at all.
class ReadableText : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    ReadableText(QTextEdit *view, QAccessible::Role role)
        : QAccessibleWidget(view, role)
    {
    }

    // The widget's texts by kind, beside the text interface's by offsets.
    using QAccessibleWidget::text;

    // Qt finds the text interface through this cast; without it the view would offer the widget's
    // texts only.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Marked read-only and not editable, however the widget itself is set.
        state.readOnly = true;
        state.editable = false;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    // The document counts a final paragraph separator that is not text, so offsets run from 0 to
    // one less.
    int characterCount() const override { return view()->document()->characterCount() - 1; }
    int cursorPosition() const override { return view()->textCursor().position(); }

    void setCursorPosition(int position) override
    {
        QTextCursor cursor = view()->textCursor();
        // Offsets outside the text land on its nearest end.
        cursor.setPosition(clamped(position));
        view()->setTextCursor(cursor);
    }

    QString text(int startOffset, int endOffset) const override
    {
        QTextCursor cursor(view()->document());
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        // One character for one: the offsets stay those of the document.
        QString text = cursor.selectedText();
        text.replace(QChar::ParagraphSeparator, u'\n');
        text.replace(QChar::LineSeparator, u'\n');
        return text;
    }

    // Lines as they are laid out on the screen, the way the caret moves on Up and Down.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
        // Line boundaries follow the layout, so a wrapped paragraph gives several lines.
        return lineAt(clamped(offset), startOffset, endOffset);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                             int *endOffset) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textBeforeOffset(offset, boundary, startOffset, endOffset);
        int start = 0;
        int end = 0;
        lineAt(clamped(offset), &start, &end);
        // On the first line there is nothing before: an empty range at 0.
        if (start == 0) {
            *startOffset = *endOffset = 0;
            return {};
        }
        // start - 1 lies on the line above the caret's.
        return lineAt(start - 1, startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                            int *endOffset) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAfterOffset(offset, boundary, startOffset, endOffset);
        int start = 0;
        int end = 0;
        lineAt(clamped(offset), &start, &end);
        // On the last line there is nothing after: an empty range at the end.
        if (end >= characterCount()) {
            *startOffset = *endOffset = characterCount();
            return {};
        }
        // end is the first offset of the next line.
        return lineAt(end, startOffset, endOffset);
    }

    int selectionCount() const override { return view()->textCursor().hasSelection() ? 1 : 0; }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        const QTextCursor cursor = view()->textCursor();
        // Only selection 0 exists: any other index gives an empty range at 0.
        const bool any = selectionIndex == 0 && cursor.hasSelection();
        *startOffset = any ? cursor.selectionStart() : 0;
        *endOffset = any ? cursor.selectionEnd() : 0;
    }

    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        view()->setTextCursor(cursor);
    }

    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = view()->textCursor();
        cursor.clearSelection();
        view()->setTextCursor(cursor);
    }

    QRect characterRect(int offset) const override
    {
        QTextCursor cursor(view()->document());
        cursor.setPosition(clamped(offset));
        // cursorRect is only as wide as a caret, so the width is set from the character's advance.
        QRect rect = view()->cursorRect(cursor);
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        rect.setWidth(QFontMetrics(cursor.charFormat().font()).horizontalAdvance(cursor.selectedText()));
        // Mapped from the viewport, where cursorRect measures, to the screen.
        return QRect(view()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint inView = view()->viewport()->mapFromGlobal(point);
        // A point outside the viewport holds no character: -1.
        if (!view()->viewport()->rect().contains(inView))
            return -1;
        return view()->cursorForPosition(inView).position();
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        QTextCursor cursor(view()->document());
        cursor.setPosition(clamped(endIndex));
        // The anchor is put at the end and the cursor at the start, so ensureCursorVisible brings
        // the start into view.
        cursor.setPosition(clamped(startIndex), QTextCursor::KeepAnchor);
        view()->setTextCursor(cursor);
        view()->ensureCursorVisible();
    }

    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        Q_UNUSED(offset);
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    QTextEdit *view() const { return static_cast<QTextEdit *>(widget()); }

    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }

    QString lineAt(int offset, int *startOffset, int *endOffset) const
    {
        // The paragraph holding offset, and its layout if it has one.
        const QTextBlock block = view()->document()->findBlock(offset);
        const QTextLayout *layout = block.layout();
        // A paragraph with no layout gives an invalid line and is taken whole.
        const QTextLine line = layout ? layout->lineForTextPosition(offset - block.position()) : QTextLine();
        const bool lastLine = !line.isValid() || line.lineNumber() == layout->lineCount() - 1;
        *startOffset = block.position() + (line.isValid() ? line.textStart() : 0);
        // A paragraph's break belongs to its last line.
        *endOffset = lastLine ? std::min(block.position() + block.length(), characterCount())
                              : block.position() + line.textStart() + line.textLength();
        return text(*startOffset, *endOffset);
    }
};

// A one-line edit field as Qt tells it, but with text attribute runs that cover their characters.
// NOTE: Qt 6.4's own interface gives every character an empty run (offset to offset); Orca joins
// the runs to find the text to speak, and so dropped the last character ("abc=" for "abc==").
class EditLine : public QAccessibleWidget, public QAccessibleTextInterface, public QAccessibleEditableTextInterface
{
public:
    explicit EditLine(QLineEdit *edit)
        : QAccessibleWidget(edit, QAccessible::EditableText)
    {
        // These signals are what controls the field, as Qt's own interface for a line edit lists
        // them.
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return shown();
        return QAccessibleWidget::text(kind);
    }

    void setText(QAccessible::Text kind, const QString &text) override
    {
        // A read-only field keeps its text: the value goes to the base instead.
        if (kind == QAccessible::Value && !edit()->isReadOnly())
            edit()->setText(text);
        else
            QAccessibleWidget::setText(kind, text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = edit()->isReadOnly();
        state.editable = !edit()->isReadOnly();
        // Any echo mode but Normal counts as a password field.
        state.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
        state.selectableText = true;
        state.hasPopup = edit()->completer() != nullptr;
        return state;
    }

    // Offsets count the shown text, so they stay those of what is displayed.
    int characterCount() const override { return int(shown().size()); }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(clamped(position)); }

    QString text(int startOffset, int endOffset) const override
    {
        const int start = clamped(startOffset);
        return shown().mid(start, clamped(endOffset) - start);
    }

    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        const bool any = selectionIndex == 0 && edit()->hasSelectedText();
        *startOffset = any ? edit()->selectionStart() : 0;
        *endOffset = any ? edit()->selectionEnd() : 0;
    }

    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        // The length is taken between the clamped ends.
        if (selectionIndex == 0)
            edit()->setSelection(clamped(startOffset), clamped(endOffset) - clamped(startOffset));
    }

    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            edit()->deselect();
    }

    // One line: every boundary the base finds in the text, and the whole text as the line.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override
    {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
        *startOffset = 0;
        *endOffset = characterCount();
        // The whole text is the one line, whatever the offset.
        return shown();
    }

    QRect characterRect(int offset) const override
    {
        // Where the text starts in the field, as the style lays it out; scrolling is not known.
        QStyleOptionFrame option;
        option.initFrom(edit());
        // The contents area as the style lays it out, less the field's text margins.
        const QRect area = edit()->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit())
                               .marginsRemoved(edit()->textMargins());
        const QFontMetrics metrics(edit()->font());
        const int at = clamped(offset);
        // A character starts after the advance of the shown text before it; e.g. offset 2 starts
        // after the first two characters.
        const int left = area.left() + metrics.horizontalAdvance(shown().left(at));
        const QRect rect(left, area.top(), metrics.horizontalAdvance(shown().mid(at, 1)), area.height());
        return QRect(edit()->mapToGlobal(rect.topLeft()), rect.size());
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint inEdit = edit()->mapFromGlobal(point);
        // Outside the field, -1; inside, the position the field itself would place the cursor at.
        return edit()->rect().contains(inEdit) ? edit()->cursorPositionAt(inEdit) : -1;
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        Q_UNUSED(endIndex);
        // Only the start is used: the cursor is put there.
        edit()->setCursorPosition(clamped(startIndex));
    }

    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        Q_UNUSED(offset);
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }

    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        // A read-only field ignores edits from assistive tools as it does from typing.
        if (edit()->isReadOnly())
            return;
        const int start = clamped(startOffset);
        // The whole text is set anew with the range replaced.
        edit()->setText(edit()->text().replace(start, clamped(endOffset) - start, text));
    }

private:
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
    // What the field shows: its text, or the stand-ins of a password.
    QString shown() const { return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : edit()->displayText(); }
    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

QAccessibleInterface *roleFactory(const QString &className, QObject *object)
{
    // Every one-line edit, the file dialog's too; asked for the class itself, so a subclass that
    // has an interface of its own keeps it.
    if (className == QLatin1String("QLineEdit"))
        if (auto *edit = qobject_cast<QLineEdit *>(object))
            return new EditLine(edit);
    // Asked once per class of the object's hierarchy: answer for the object's own class only.
    if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    // Untagged widgets get nothing here, so Qt's own interface serves them.
    const QVariant role = object->property(RoleProperty);
    if (!role.isValid())
        return nullptr;
    const auto wanted = QAccessible::Role(role.toInt());
    auto *widget = static_cast<QWidget *>(object);
    // A label becomes pressable, a text view walkable by line, and any other widget a plain
    // interface with the tagged role.
    if (auto *label = qobject_cast<QLabel *>(widget))
        return new PressableLabel(label, wanted);
    if (auto *view = qobject_cast<QTextEdit *>(widget))
        return new ReadableText(view, wanted);
    return new QAccessibleWidget(widget, wanted);
}

} // namespace

namespace AccessibleRoles {

void setRole(QWidget *widget, QAccessible::Role role)
{
    // Installed once, on the first call, and kept for the process.
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        // With a screen reader listening, edit fields made before may have Qt's interface already.
        for (QWidget *made : QApplication::allWidgets())
            if (qobject_cast<QLineEdit *>(made))
                if (QAccessibleInterface *old = QAccessible::queryAccessibleInterface(made); old && !dynamic_cast<EditLine *>(old))
                    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
        return true;
    }();
    Q_UNUSED(installed);
    // Stored before the query below, so an interface made from now on carries the role.
    widget->setProperty(RoleProperty, int(role));
    // With a screen reader listening, building the window may have made its interface already.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    // Deleted so that the next query builds it anew through the factory with the role now set.
    if (made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace AccessibleRoles
