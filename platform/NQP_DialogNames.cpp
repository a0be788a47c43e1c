// The names a screen reader says for a dialog's controls: a control's own
// title, else the static text that labels it (to its left on its row, or just
// above it), else what it is ("Text field"), told apart from others of its
// kind by where it lies.
#include <QAbstractButton>
#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "NQP_Dialog.h"
#include "NQP_Internal.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

namespace {

// Controls a screen reader passes over or names from their own text.
bool Unnamed(uint32_t kind)
{
    switch (kind) {
    case kNQPRootControl:
    case kNQPStaticText:
    case kNQPUserPane:
    case kNQPRadioGroup:
    case kNQPIconControl:
    case kNQPPicture:
        return false;
    default:
        return true;
    }
}

QString Role(uint32_t kind)
{
    switch (kind) {
    case kNQPPushButton:
    case kNQPRoundButton:
    case kNQPBevelButton:
        return QStringLiteral("Button");
    case kNQPCheckBox:
        return QStringLiteral("Check box");
    case kNQPRadioButton:
        return QStringLiteral("Option");
    case kNQPDisclosure:
        return QStringLiteral("Show more");
    case kNQPEditText:
        return QStringLiteral("Text field");
    case kNQPPasswordText:
        return QStringLiteral("Password field");
    case kNQPImageWell:
        return QStringLiteral("Image well");
    case kNQPPopup:
        return QStringLiteral("Pop-up menu");
    case kNQPListBox:
        return QStringLiteral("List");
    case kNQPProgressBar:
        return QStringLiteral("Progress");
    case kNQPSlider:
        return QStringLiteral("Slider");
    case kNQPTabs:
        return QStringLiteral("Tabs");
    case kNQPGroupBox:
    case kNQPCheckGroupBox:
        return QStringLiteral("Group");
    case kNQPTextView:
    case kNQPRichText:
        return QStringLiteral("Text");
    case kNQPLittleArrows:
        return QStringLiteral("Arrows");
    default:
        return QStringLiteral("Control");
    }
}

// The text the control shows of its own, which the toolkit already says.
QString OwnText(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().remove(QLatin1Char('&')).trimmed();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().remove(QLatin1Char('&')).trimmed();
    return QString();
}

bool IsTimesSign(const QString& t)
{
    return t == QStringLiteral("x") || t == QStringLiteral("X") || t == QString(QChar(0xD7));
}

QString LabelText(NQPControl* label)
{
    auto* l = qobject_cast<QLabel*>(NQP_ControlWidget(label));
    QString t = l ? l->text().simplified() : QString();
    while (t.endsWith(QLatin1Char(':')) || t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    // A dash, a number's place holder or the times sign between the two
    // fields of a size names nothing.
    const bool words = std::any_of(t.begin(), t.end(), [](QChar ch) { return ch.isLetter(); });
    return words && !IsTimesSign(t) ? t : QString();
}

// The place of a field in a size's pair "[w] x [h]": 1 the first, 2 the
// second, 0 none; found by a times sign on its row just after or before it.
int PairPlace(NQPControl* c, const std::vector<NQPControl*>& labels)
{
    const NQPRect r = NQP_ControlBounds(c);
    const int middle = (r.top + r.bottom) / 2;
    for (NQPControl* l : labels) {
        auto* label = qobject_cast<QLabel*>(NQP_ControlWidget(l));
        const NQPRect t = NQP_ControlBounds(l);
        if (!label || !IsTimesSign(label->text().simplified()) || t.top > middle || t.bottom < middle)
            continue;
        if (t.left >= r.right && t.left - r.right <= 16) return 1;
        if (t.right <= r.left && r.left - t.right <= 16) return 2;
    }
    return 0;
}

// The static text that labels the control: for a box or a triangle one just
// to its right, else the nearest one ending to its left on its row, else one
// just above it that it lies under.
QString LabelAbove(NQPControl* c, const std::vector<NQPControl*>& labels);

// The nearest static text ending to the control's left on its row.
QString LabelLeft(NQPControl* c, const std::vector<NQPControl*>& labels)
{
    const NQPRect r = NQP_ControlBounds(c);
    const int middle = (r.top + r.bottom) / 2;
    NQPControl* best = nullptr;
    int bestGap = 200;
    for (NQPControl* l : labels) {
        const NQPRect t = NQP_ControlBounds(l);
        const int gap = r.left - t.right;
        if (t.top <= middle && t.bottom >= middle && gap >= -4 && gap < bestGap && !LabelText(l).isEmpty()) {
            best = l;
            bestGap = gap;
        }
    }
    return best ? LabelText(best) : QString();
}

QString LabelFor(NQPControl* c, const std::vector<NQPControl*>& labels)
{
    // Each field of a size's pair by the word over it ("Width", "Height"),
    // else by its row's label and which of the two it is.
    if (const int pair = PairPlace(c, labels)) {
        if (const QString above = LabelAbove(c, labels); !above.isEmpty()) return above;
        const QString row = LabelLeft(c, labels);
        return row.isEmpty() ? row
                             : row + (pair == 1 ? QStringLiteral(", width") : QStringLiteral(", height"));
    }
    const NQPRect r = NQP_ControlBounds(c);
    const int middle = (r.top + r.bottom) / 2;
    const uint32_t kind = NQP_ControlKind(c);
    if (kind == kNQPCheckBox || kind == kNQPRadioButton || kind == kNQPDisclosure) {
        NQPControl* best = nullptr;
        int nearest = 24;
        for (NQPControl* l : labels) {
            const NQPRect t = NQP_ControlBounds(l);
            const int gap = t.left - r.right; // a box may be made as wide as a title it lacks
            if (t.top <= middle && t.bottom >= middle && t.left >= r.left + 8 && gap < nearest &&
                !LabelText(l).isEmpty()) {
                best = l;
                nearest = gap;
            }
        }
        if (best) return LabelText(best);
    }
    if (const QString left = LabelLeft(c, labels); !left.isEmpty()) return left;
    return LabelAbove(c, labels);
}

// The text just above the control that it lies under: a static text, or the
// title of the check box that turns it on.
QString LabelAbove(NQPControl* c, const std::vector<NQPControl*>& labels)
{
    const NQPRect r = NQP_ControlBounds(c);
    QString best;
    int bestGap = 20;
    for (NQPControl* l : labels) {
        const NQPRect t = NQP_ControlBounds(l);
        const int gap = r.top - t.bottom;
        QString text = LabelText(l);
        if (text.isEmpty() && NQP_ControlKind(l) == kNQPCheckBox) text = OwnText(NQP_ControlWidget(l));
        if (gap >= -2 && gap < bestGap && t.left < r.right && t.right > r.left && !text.isEmpty()) {
            best = text;
            bestGap = gap;
        }
    }
    return best;
}

// Where a control lies among others of its kind: "top left" in a grid of
// three by three, else its row and column, or its place in a row or column.
QString Place(NQPControl* c, const std::vector<NQPControl*>& group)
{
    std::set<int> tops, lefts;
    for (NQPControl* g : group) {
        tops.insert(NQP_ControlBounds(g).top);
        lefts.insert(NQP_ControlBounds(g).left);
    }
    const NQPRect r = NQP_ControlBounds(c);
    const int row = int(std::distance(tops.begin(), tops.find(r.top)));
    const int column = int(std::distance(lefts.begin(), lefts.find(r.left)));
    if (tops.size() == 3 && lefts.size() == 3) {
        static const char* const rows[] = {"top", "middle", "bottom"};
        static const char* const columns[] = {"left", "centre", "right"};
        if (row == 1 && column == 1) return QStringLiteral("centre");
        if (row == 1) return QString::fromLatin1(columns[column]);
        if (column == 1) return QString::fromLatin1(rows[row]);
        return QStringLiteral("%1 %2").arg(QLatin1String(rows[row]), QLatin1String(columns[column]));
    }
    if (tops.size() == 1) return QString::number(column + 1);
    if (lefts.size() == 1) return QString::number(row + 1);
    return QStringLiteral("row %1, column %2").arg(row + 1).arg(column + 1);
}

// The two buttons of a pair of little arrows, named after what they change:
// after the pair's own name where it has one ("Move set up"), else after
// its label ("Width, up").
void NameArrows(QWidget* w, const QString& label)
{
    const QString own = w->accessibleName();
    int i = 0;
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString way = i++ == 0 ? QStringLiteral("up") : QStringLiteral("down");
        if (!b->accessibleName().isEmpty()) continue;
        b->setAccessibleName(!own.isEmpty()    ? own + " " + way
                             : label.isEmpty() ? "Arrow " + way
                                               : label + ", " + way);
    }
    if (w->accessibleName().isEmpty()) w->setAccessibleName(label.isEmpty() ? Role(kNQPLittleArrows) : label);
}

QString SaidName(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name).trimmed() : w->accessibleName().trimmed();
}

} // namespace

void NQP_NameDialogControls(NQPWindow* window)
{
    if (!NQP_IsDialogWindow(window)) return;
    const std::vector<NQPControl*> all = NQPI_AllControls(window);
    std::vector<NQPControl*> shown, texts;
    for (NQPControl* c : all)
        if (NQP_ControlKind(c) == kNQPStaticText || NQP_ControlKind(c) == kNQPCheckBox) {
            texts.push_back(c);
            if (NQP_IsControlShown(c)) shown.push_back(c);
        }
    // A control's labels: the texts beside it in its own box (a tab's page
    // lies over the others, hidden or not), else those shown.
    const auto labelsOf = [&](QWidget* w) {
        std::vector<NQPControl*> own;
        for (NQPControl* t : texts)
            if (NQP_ControlWidget(t) && NQP_ControlWidget(t)->parentWidget() == w->parentWidget())
                own.push_back(t);
        return own.empty() ? shown : own;
    };
    std::map<uint32_t, std::vector<NQPControl*>> nameless; // by kind
    for (NQPControl* c : all) {
        QWidget* w = NQP_ControlWidget(c);
        const uint32_t kind = NQP_ControlKind(c);
        if (!w || !Unnamed(kind)) continue;
        const std::vector<NQPControl*> labels = labelsOf(w);
        if (kind == kNQPLittleArrows) {
            NameArrows(w, LabelFor(c, labels));
            continue;
        }
        if (!w->accessibleName().isEmpty() || !OwnText(w).isEmpty()) continue;
        if (const QString label = LabelFor(c, labels); !label.isEmpty()) {
            w->setAccessibleName(label);
            // The toolkit names a pop-up menu by its value for a screen
            // reader, which finds its label through the label's relation.
            for (NQPControl* l : labels)
                if (auto* q = qobject_cast<QLabel*>(NQP_ControlWidget(l));
                    q && !q->buddy() && LabelText(l) == label) {
                    q->setBuddy(w);
                    break;
                }
        } else
            nameless[kind].push_back(c);
    }
    for (auto& [kind, group] : nameless)
        for (NQPControl* c : group)
            NQP_ControlWidget(c)->setAccessibleName(group.size() == 1 ? Role(kind)
                                                                      : Role(kind) + ", " + Place(c, group));
}

std::vector<std::string> NQP_TestControlsWithoutNames(NQPWindow* window)
{
    std::vector<std::string> unnamed;
    if (!NQP_IsDialogWindow(window)) return unnamed;
    const std::vector<NQPControl*> all = NQPI_AllControls(window);
    for (NQPControl* c : all) {
        QWidget* w = NQP_ControlWidget(c);
        const uint32_t kind = NQP_ControlKind(c);
        if (!w || !Unnamed(kind) || !NQP_IsControlShown(c)) continue;
        std::vector<QWidget*> said{w};
        if (kind == kNQPLittleArrows)
            for (QAbstractButton* b :
                 w->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
                said.push_back(b);
        for (QWidget* s : said)
            if (SaidName(s).isEmpty()) {
                const NQPRect r = NQP_ControlBounds(c);
                const char code[5] = {char(kind >> 24), char(kind >> 16), char(kind >> 8), char(kind), 0};
                unnamed.push_back(std::string(code) + " at " + std::to_string(r.left) + "," +
                                  std::to_string(r.top));
            }
    }
    return unnamed;
}
