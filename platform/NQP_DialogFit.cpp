// Dialogs that show their texts whole: the layout that grows a dialog to its
// static texts and its buttons to their titles, and the measure of what a
// shown text leaves out.
#include <QAbstractButton>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

#include "NQP_Dialog.h"
#include "NQP_Internal.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

namespace {

int Width(NQPRect r)
{
    return r.right - r.left;
}
int Height(NQPRect r)
{
    return r.bottom - r.top;
}

int Flags(const QLabel* label)
{
    return int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
}

// The size the label's text takes when laid out `width` wide (wider than that
// when a word does not fit).
QSize TextSize(const QLabel* label, int width)
{
    const QMargins m = label->contentsMargins();
    const int inner = std::max(1, width - m.left() - m.right() - 2 * label->margin());
    const QRect r = QFontMetrics(label->font())
                        .boundingRect(QRect(0, 0, inner, INT_MAX / 4), Flags(label), label->text());
    return QSize(r.width() + m.left() + m.right() + 2 * label->margin(),
                 r.height() + m.top() + m.bottom() + 2 * label->margin());
}

QLabel* TextLabel(NQPControl* c)
{
    if (NQP_ControlKind(c) != kNQPStaticText || !NQP_IsControlShown(c)) return nullptr;
    auto* label = qobject_cast<QLabel*>(NQP_ControlWidget(c));
    return label && !label->text().isEmpty() ? label : nullptr;
}

// The window's controls, every level of embedding.
void Collect(NQPControl* parent, std::vector<NQPControl*>& out)
{
    const int n = NQP_CountSubControls(parent);
    for (int i = 1; i <= n; ++i) {
        NQPControl* c = NQP_IndexedSubControl(parent, i);
        out.push_back(c);
        Collect(c, out);
    }
}

void SetBounds(NQPControl* c, int top, int left, int bottom, int right)
{
    NQP_SetControlBounds(c, NQPRect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)});
}

// A word wider than its text's frame breaks where the frame ends.
void BreakLongWords(QLabel* label, int width)
{
    const QFontMetrics metrics(label->font());
    QString out, word;
    auto flush = [&] {
        QString line;
        for (QChar ch : word) {
            if (!line.isEmpty() && !ch.isLowSurrogate() && metrics.horizontalAdvance(line + ch) > width) {
                out += line + QChar('\n');
                line.clear();
            }
            line += ch;
        }
        out += line;
        word.clear();
    };
    for (QChar ch : label->text()) {
        if (ch.isSpace()) {
            flush();
            out += ch;
        } else {
            word += ch;
        }
    }
    flush();
    // Marked, so that the measure does not take a broken word for a whole one.
    if (out != label->text()) label->setProperty("nqpWordsBroken", true);
    label->setText(out);
}

// A text too tall for the room it may have scrolls in that room.
void MakeScroll(QLabel* label, QRect room)
{
    QWidget* content = label->parentWidget();
    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("nqpTextScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setGeometry(room);
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    const int width = room.width() - scroll->verticalScrollBar()->sizeHint().width();
    scroll->setWidget(label);
    label->resize(width, TextSize(label, width).height());
    scroll->show();
}

// A push button with a title: the toolkit draws the title centred in the
// button's contents and cuts both ends off where it does not fit.
QAbstractButton* TitledButton(NQPControl* c)
{
    if (NQP_ControlKind(c) != kNQPPushButton) return nullptr;
    auto* b = qobject_cast<QAbstractButton*>(NQP_ControlWidget(c));
    return b && !b->text().isEmpty() ? b : nullptr;
}

// The title's width and the width of the contents it is drawn in, at the
// button's width `width`.
void ButtonWidths(const QAbstractButton* b, int width, int* text, int* room)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.rect = QRect(0, 0, width, std::max(1, b->height()));
    opt.text = b->text();
    QString shown = b->text();
    shown.remove(QLatin1Char('&'));
    *text = QFontMetrics(b->font()).horizontalAdvance(shown);
    *room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
}

// How much wider the button must be to show its title with a little air.
int ButtonShortfall(const QAbstractButton* b, int width)
{
    int text = 0, room = 0;
    ButtonWidths(b, width, &text, &room);
    return std::max(0, text + 12 - room);
}

// Buttons grow to their titles. A row of buttons on the right grows to the
// left, one on the left to the right, each pushing its neighbours outwards.
// Gives how much wider the window must be for every row to stay clear of the
// edges and of itself; moves the buttons only when `apply` is set (once the
// window has that width).
int GrowButtons(const std::vector<NQPControl*>& all, int width, bool apply)
{
    const int middle = width / 2, gap = 8;
    std::map<int, std::vector<NQPControl*>> rows; // by top
    for (NQPControl* c : all)
        if (TitledButton(c) && NQP_IsControlShown(c)) rows[NQP_ControlBounds(c).top].push_back(c);
    int widen = 0;
    for (auto& [top, row] : rows) {
        std::vector<NQPControl*> left, right;
        for (NQPControl* c : row)
            (NQP_ControlBounds(c).left >= middle ? right : left).push_back(c);
        std::sort(right.begin(), right.end(), [](NQPControl* a, NQPControl* b) {
            return NQP_ControlBounds(a).right > NQP_ControlBounds(b).right;
        });
        std::sort(left.begin(), left.end(), [](NQPControl* a, NQPControl* b) {
            return NQP_ControlBounds(a).left < NQP_ControlBounds(b).left;
        });
        int shift = 0, lowest = width, highest = 0, grown = 0;
        for (NQPControl* c : right) {
            const NQPRect r = NQP_ControlBounds(c);
            const int grow = ButtonShortfall(TitledButton(c), Width(r));
            if (apply) SetBounds(c, r.top, r.left - shift - grow, r.bottom, r.right - shift);
            shift += grow;
            grown += grow;
            lowest = std::min(lowest, r.left - shift);
        }
        shift = 0;
        for (NQPControl* c : left) {
            const NQPRect r = NQP_ControlBounds(c);
            const int grow = ButtonShortfall(TitledButton(c), Width(r));
            if (apply) SetBounds(c, r.top, r.left + shift, r.bottom, r.right + shift + grow);
            shift += grow;
            grown += grow;
            highest = std::max(highest, r.right + shift);
        }
        if (grown == 0) continue;
        // The right-hand buttons move with the window's right edge; the others stay.
        if (!right.empty()) widen = std::max(widen, gap - lowest);
        if (!left.empty()) widen = std::max(widen, highest + gap - width);
        if (!right.empty() && !left.empty()) widen = std::max(widen, highest + gap - lowest);
    }
    return widen;
}

} // namespace

std::vector<NQPControl*> NQPI_AllControls(NQPWindow* window)
{
    std::vector<NQPControl*> all;
    Collect(NQP_RootControl(window), all);
    return all;
}

void NQP_FitDialogTexts(NQPWindow* window, int maxWidth, int maxHeight)
{
    if (!NQP_IsDialogWindow(window)) return;
    const NQPRect port = NQP_GetWindowPortBounds(window);
    int width = Width(port), height = Height(port);
    const std::vector<NQPControl*> all = NQPI_AllControls(window);
    std::vector<NQPControl*> texts;
    for (NQPControl* c : all)
        if (TextLabel(c)) texts.push_back(c);
    std::stable_sort(texts.begin(), texts.end(), [](NQPControl* a, NQPControl* b) {
        return NQP_ControlBounds(a).top < NQP_ControlBounds(b).top;
    });

    // A word wider than its text's frame widens the window when the window
    // can then show it on one line: what sits in the right half moves with the
    // right edge, what spans the middle stretches. Longer words break anywhere.
    int widen = GrowButtons(all, width, false);
    for (NQPControl* c : texts) {
        const NQPRect r = NQP_ControlBounds(c);
        const int more = TextSize(TextLabel(c), Width(r)).width() - Width(r);
        if (width + more <= maxWidth) widen = std::max(widen, more);
    }
    if (widen > 0) {
        const int middle = width / 2;
        for (NQPControl* c : all) {
            const NQPRect r = NQP_ControlBounds(c);
            if (r.left >= middle)
                SetBounds(c, r.top, r.left + widen, r.bottom, r.right + widen);
            else if (r.right > middle)
                SetBounds(c, r.top, r.left, r.bottom, r.right + widen);
        }
        width += widen;
    }
    GrowButtons(all, width, true);

    for (NQPControl* c : texts) {
        const NQPRect r = NQP_ControlBounds(c);
        if (TextSize(TextLabel(c), Width(r)).width() > Width(r)) BreakLongWords(TextLabel(c), Width(r));
    }

    // A text taller than its frame pushes down whatever starts below its top.
    for (NQPControl* c : texts) {
        const NQPRect r = NQP_ControlBounds(c);
        const int grow = TextSize(TextLabel(c), Width(r)).height() - Height(r);
        if (grow <= 0) continue;
        for (NQPControl* o : all) {
            const NQPRect k = NQP_ControlBounds(o);
            if (o != c && k.top > r.top) SetBounds(o, k.top + grow, k.left, k.bottom + grow, k.right);
        }
        SetBounds(c, r.top, r.left, r.bottom + grow, r.right);
        height += grow;
    }

    // Past the limit the tallest text gives up the excess and scrolls.
    QLabel* scrolled = nullptr;
    QRect room;
    if (height > maxHeight && !texts.empty()) {
        NQPControl* tallest = *std::max_element(texts.begin(), texts.end(), [](NQPControl* a, NQPControl* b) {
            return Height(NQP_ControlBounds(a)) < Height(NQP_ControlBounds(b));
        });
        const NQPRect r = NQP_ControlBounds(tallest);
        const int excess = std::min(height - maxHeight, Height(r) - 48);
        if (excess > 0) {
            for (NQPControl* o : all) {
                const NQPRect k = NQP_ControlBounds(o);
                if (o != tallest && k.top > r.top)
                    SetBounds(o, k.top - excess, k.left, k.bottom - excess, k.right);
            }
            SetBounds(tallest, r.top, r.left, r.bottom - excess, r.right);
            height -= excess;
            scrolled = TextLabel(tallest);
            room = QRect(r.left, r.top, Width(r), Height(r) - excess);
        }
    }
    if (width != Width(port) || height != Height(port))
        NQP_SizeDialogWindow(window, int16_t(width), int16_t(height));
    if (scrolled) MakeScroll(scrolled, room);
}

// The window manager draws the title beside its own buttons (close, and under
// some managers iconify, maximise and a window menu, whatever the hints ask):
// room for four of them and the title bar's margins, in the bold face title
// bars use.
int NQP_TitleBarWidth(NQPWindow* window)
{
    const QWidget* frame = NQP_WindowFrameWidget(window);
    if (!frame) return 0;
    QFont font = frame->font();
    font.setBold(true);
    const int buttons = 4 * 24 + 2 * 12;
    return QFontMetrics(font).horizontalAdvance(frame->windowTitle()) + buttons;
}

void NQP_FitDialogTitle(NQPWindow* window)
{
    // Off screen no window manager draws a title bar.
    const QString platform = QGuiApplication::platformName();
    if (!NQP_IsDialogWindow(window) || platform == "offscreen" || platform == "minimal") return;
    const NQPRect port = NQP_GetWindowPortBounds(window);
    const int widen = NQP_TitleBarWidth(window) - Width(port);
    if (widen <= 0) return;
    // The contents keep their layout, centred in the wider window.
    const std::vector<NQPControl*> all = NQPI_AllControls(window);
    const int shift = widen / 2;
    for (NQPControl* c : all) {
        const NQPRect r = NQP_ControlBounds(c);
        SetBounds(c, r.top, r.left + shift, r.bottom, r.right + shift);
    }
    NQP_SizeDialogWindow(window, int16_t(Width(port) + widen), int16_t(Height(port)));
}

std::vector<std::string> NQP_TestTextsNotShownWhole(NQPWindow* window)
{
    std::vector<std::string> clipped;
    QWidget* content = NQP_WindowContentWidget(window);
    if (!content || !NQP_IsDialogWindow(window)) return clipped;
    const std::vector<NQPControl*> all = NQPI_AllControls(window);
    const QRect inside = content->rect();
    for (NQPControl* c : all) {
        QLabel* label = TextLabel(c);
        if (!label) continue;
        // The label holds the whole text, and the label (or the scrolling
        // view that holds it, as far across as the text goes) lies in the window.
        const QSize need = TextSize(label, label->width());
        bool whole = need.width() <= label->width() && need.height() <= label->height();
        QWidget* frame = label;
        if (auto* scroll = qobject_cast<QScrollArea*>(label->parentWidget()->parentWidget());
            scroll && scroll->widget() == label) {
            frame = scroll;
            whole = whole && label->width() <= scroll->viewport()->width();
        }
        const QRect where(frame->mapTo(content, QPoint(0, 0)), frame->size());
        whole = whole && inside.contains(where);
        if (!whole) clipped.push_back(label->text().toStdString());
    }
    return clipped;
}

std::vector<std::string> NQP_TestTextsWithBrokenWords(NQPWindow* window)
{
    std::vector<std::string> broken;
    if (!NQP_WindowContentWidget(window) || !NQP_IsDialogWindow(window)) return broken;
    const std::vector<NQPControl*> all = NQPI_AllControls(window);
    for (NQPControl* c : all)
        if (QLabel* label = TextLabel(c); label && label->property("nqpWordsBroken").toBool())
            broken.push_back(label->text().toStdString());
    return broken;
}

std::vector<std::string> NQP_TestButtonsNotShownWhole(NQPWindow* window)
{
    std::vector<std::string> clipped;
    QWidget* content = NQP_WindowContentWidget(window);
    if (!content || !NQP_IsDialogWindow(window)) return clipped;
    const std::vector<NQPControl*> all = NQPI_AllControls(window);
    const QRect inside = content->rect();
    for (NQPControl* c : all) {
        QAbstractButton* b = TitledButton(c);
        if (!b || !NQP_IsControlShown(c)) continue;
        int text = 0, room = 0;
        ButtonWidths(b, b->width(), &text, &room);
        const QRect where(b->mapTo(content, QPoint(0, 0)), b->size());
        if (text > room || !inside.contains(where)) clipped.push_back(b->text().toStdString());
    }
    return clipped;
}
