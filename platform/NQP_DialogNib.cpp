// Nib windows: a nib is a folder of Qt Designer .ui files, one per window,
// named after the window. The XML is read here (the designer's loader
// library is not part of the toolkit we build on) into our own controls.
//
// What is read: the top widget's geometry (its size) and windowTitle; for
// each child widget its class, geometry (relative to its parent widget),
// text/title/checked/echoMode/maxLength/minimum/maximum/value, combo and
// list items, tab-widget pages, accessibleName (what a reader hears a control
// called where its face shows a shape, not its use), and the dynamic
// properties "command", "signature", "controlID", "kind" and "iconID".
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QXmlStreamReader>

#include <map>
#include <memory>
#include <vector>

#include "NQP_Dialog.h"
#include "NQP_Window.h"

namespace {

// One widget element as read from the XML, held until the whole file has parsed, so that Build
// makes controls only from a complete tree. Each widget owns its children, in file order, and that
// order decides a tab page's number.
struct UiWidget
{
    QString cls, name;
    QRect geometry;
    // Values stay as text whatever their XML type; Prop and PropS interpret them on use. A
    // property of a type ReadValue does not take is stored with an empty value.
    std::map<QString, QString> props;
    std::vector<QString> items;
    std::vector<std::unique_ptr<UiWidget>> children;
    QString tabTitle; // a page's title inside a tab widget
};

// Expects the reader on the rect's start tag and leaves it on the end tag. The four numbers may
// come in any order; a missing or unreadable one counts as 0.
QRect ReadRect(QXmlStreamReader& x)
{
    int v[4] = {0, 0, 0, 0};
    while (x.readNextStartElement()) {
        const QString n = x.name().toString();
        const int val = x.readElementText().toInt();
        if (n == "x")
            v[0] = val;
        else if (n == "y")
            v[1] = val;
        else if (n == "width")
            v[2] = val;
        else if (n == "height")
            v[3] = val;
    }
    return QRect(v[0], v[1], v[2], v[3]);
}

// The value of a <property> or <attribute>: the text of its one child element.
QString ReadValue(QXmlStreamReader& x, QRect* rect)
{
    QString value;
    while (x.readNextStartElement()) {
        if (x.name() == QLatin1String("rect")) {
            // A rect nobody asked for still has to be consumed, or the loop would go on inside it
            // and stop at the wrong end tag.
            if (rect)
                *rect = ReadRect(x);
            else
                x.skipCurrentElement();
        } else if (x.name() == QLatin1String("string") || x.name() == QLatin1String("number") ||
                   x.name() == QLatin1String("bool") || x.name() == QLatin1String("enum") ||
                   x.name() == QLatin1String("cstring")) {
            value = x.readElementText();
        } else {
            x.skipCurrentElement();
        }
    }
    return value;
}

// Called with the reader on a widget's start tag, and returns with it on the matching end tag.
// Each branch must consume its element whole, since the loop takes the next end tag it meets as
// this widget's own.
std::unique_ptr<UiWidget> ReadWidget(QXmlStreamReader& x)
{
    auto w = std::make_unique<UiWidget>();
    w->cls = x.attributes().value("class").toString();
    w->name = x.attributes().value("name").toString();
    while (x.readNextStartElement()) {
        const QString n = x.name().toString();
        if (n == "property") {
            const QString pn = x.attributes().value("name").toString();
            QRect r;
            const QString v = ReadValue(x, &r);
            // Geometry alone is kept as a rectangle; everything else goes to the property map,
            // where a repeated name overwrites the earlier value.
            if (pn == "geometry")
                w->geometry = r;
            else
                w->props[pn] = v;
        } else if (n == "attribute") {
            const QString an = x.attributes().value("name").toString();
            const QString v = ReadValue(x, nullptr);
            if (an == "title") w->tabTitle = v;
        } else if (n == "item") {
            QString text;
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("property"))
                    text = ReadValue(x, nullptr);
                else
                    x.skipCurrentElement();
            }
            // An item without a property is added too, with empty text, so the items after it keep
            // their positions.
            w->items.push_back(text);
        } else if (n == "widget") {
            w->children.push_back(ReadWidget(x));
        } else if (n == "layout") {
            // Layouts hold widgets in <item>s; the nibs place everything absolutely.
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("item")) {
                    while (x.readNextStartElement()) {
                        // Widgets found in a layout become children of the widget that holds the
                        // layout. Anything else in an item, such as a spacer or a nested layout,
                        // is skipped.
                        if (x.name() == QLatin1String("widget"))
                            w->children.push_back(ReadWidget(x));
                        else
                            x.skipCurrentElement();
                    }
                } else {
                    x.skipCurrentElement();
                }
            }
        } else {
            x.skipCurrentElement();
        }
    }
    return w;
}

// Packs up to four characters into a code, first character in the highest byte, padded with
// spaces: "OK" gives 0x4F4B2020. Characters after the fourth are ignored.
uint32_t Code(const QString& s)
{
    QByteArray b = s.toLatin1();
    while (b.size() < 4)
        b.append(' ');
    // Going through uint8_t keeps a character above 0x7F from being sign-extended, which would set
    // all the bits above it.
    return (uint32_t(uint8_t(b[0])) << 24) | (uint32_t(uint8_t(b[1])) << 16) |
           (uint32_t(uint8_t(b[2])) << 8) | uint32_t(uint8_t(b[3]));
}

// The "kind" property is tried first, so a QLabel of kind "icon" becomes an icon control. An
// unknown kind falls through to the class, and an unknown class becomes a plain pane.
uint32_t KindOf(const UiWidget& w)
{
    const auto k = w.props.find("kind");
    const QString kind = k == w.props.end() ? QString() : k->second;
    if (kind == "icon") return kNQPIconControl;
    if (kind == "picture") return kNQPPicture;
    if (kind == "well") return kNQPImageWell;
    if (kind == "radiogroup") return kNQPRadioGroup;
    if (kind == "bevel") return kNQPBevelButton;
    if (kind == "disclosure") return kNQPDisclosure;
    if (kind == "arrows") return kNQPLittleArrows;
    if (w.cls == "QPushButton") return kNQPPushButton;
    if (w.cls == "QToolButton") return kNQPBevelButton;
    if (w.cls == "QCheckBox") return kNQPCheckBox;
    if (w.cls == "QRadioButton") return kNQPRadioButton;
    if (w.cls == "QLineEdit") {
        auto e = w.props.find("echoMode");
        // The enum's text carries a scope, as in "QLineEdit::Password", so it is searched for the
        // word and not compared whole.
        return e != w.props.end() && e->second.contains("Password") ? kNQPPasswordText : kNQPEditText;
    }
    if (w.cls == "QLabel") return kNQPStaticText;
    if (w.cls == "QComboBox") return kNQPPopup;
    if (w.cls == "QListWidget") return kNQPListBox;
    if (w.cls == "QPlainTextEdit") return kNQPTextView;
    if (w.cls == "QTextEdit") return kNQPRichText;
    if (w.cls == "QProgressBar") return kNQPProgressBar;
    if (w.cls == "QSlider") return kNQPSlider;
    if (w.cls == "QGroupBox") {
        auto c = w.props.find("checkable");
        return c != w.props.end() && c->second == "true" ? kNQPCheckGroupBox : kNQPGroupBox;
    }
    if (w.cls == "QTabWidget") return kNQPTabs;
    return kNQPUserPane;
}

// The fallback serves only for an absent property; one that is present but not a number gives 0.
int Prop(const UiWidget& w, const char* name, int fallback)
{
    auto it = w.props.find(name);
    return it == w.props.end() ? fallback : it->second.toInt();
}

QString PropS(const UiWidget& w, const char* name)
{
    auto it = w.props.find(name);
    return it == w.props.end() ? QString() : it->second;
}

// Leaves alone whatever the widget does not specify, so Build can give a tab page a default ID
// first and let this override it. A controlID without a signature has no effect.
void SetIdentity(NQPControl* c, const UiWidget& w)
{
    const QString cmd = PropS(w, "command");
    if (!cmd.isEmpty()) NQP_SetControlCommand(c, Code(cmd));
    const QString sig = PropS(w, "signature");
    if (!sig.isEmpty()) NQP_SetControlID(c, Code(sig), Prop(w, "controlID", 0));
}

// The tab strip's height; pages sit below it.
constexpr int kTabStrip = 28;

// Makes the control for one widget, then its children by recursion. Geometry in the file is
// relative to the parent, so origin carries the parent's top left corner in window coordinates.
void Build(NQPWindow* window, NQPControl* parent, const UiWidget& w, QPoint origin)
{
    const QRect g = w.geometry.translated(origin);
    // QRect's bottom and right are the last pixels inside, hence the 1 added. A 100 by 30 widget
    // at x 10, y 20 with origin (5, 5) gets left 15, top 25, right 115, bottom 55.
    const NQPRect r{int16_t(g.top()), int16_t(g.left()), int16_t(g.bottom() + 1), int16_t(g.right() + 1)};
    const uint32_t kind = KindOf(w);
    QString title = PropS(w, "text");
    if (title.isEmpty()) title = PropS(w, "title");
    int value = Prop(w, "value", 0);
    int minimum = Prop(w, "minimum", 0);
    int maximum = Prop(w, "maximum", kind == kNQPSlider || kind == kNQPProgressBar ? 100 : 0);
    if (PropS(w, "checked") == "true") value = 1;
    // On/off kinds run from 0 to at least 1, so that the 1 set for "checked" lies in range; a
    // larger maximum from the file is kept.
    if (kind == kNQPCheckBox || kind == kNQPRadioButton || kind == kNQPCheckGroupBox ||
        kind == kNQPPushButton || kind == kNQPDisclosure)
        minimum = 0, maximum = std::max(maximum, 1);
    NQPControl* c =
        NQP_NewControl(window, parent, kind, r, title.toUtf8().constData(), value, minimum, maximum);
    if (!c) return;
    SetIdentity(c, w);
    if (const QString heard = PropS(w, "accessibleName"); !heard.isEmpty())
        NQP_SetControlAccessibleName(c, heard.toUtf8().constData());
    if (kind == kNQPEditText || kind == kNQPPasswordText) {
        const int len = Prop(w, "maxLength", 0);
        // 32767 is QLineEdit's own default length, so it needs no setting, nor does a missing
        // maxLength, read as 0.
        if (len > 0 && len < 32767) NQP_SetFieldMaxLength(c, len);
    }
    for (const QString& item : w.items)
        NQP_AppendControlItem(c, item.toUtf8().constData());
    if (kind == kNQPIconControl) {
        NQPIcon* icon = NQP_GetIcon(Prop(w, "iconID", 1), nullptr);
        NQP_SetControlIcon(c, icon);
        NQP_ReleaseIcon(icon);
    }
    if (kind == kNQPTabs) {
        // Each page is a pane with the tab control's signature and the page's number.
        uint32_t sig = 0;
        // Read back from the control, so this relies on SetIdentity having run on it above.
        NQP_GetControlID(c, &sig, nullptr);
        int index = 0;
        for (const auto& page : w.children) {
            ++index;
            NQP_AppendControlItem(
                c, (page->tabTitle.isEmpty() ? page->name : page->tabTitle).toUtf8().constData());
            // The page's own geometry is not used: the pane fills the tab control below the strip.
            // With the tabs at left 10, top 40, the pane starts at top 68, and a child at (5, 6)
            // lands at left 15, top 74.
            const NQPRect pr{int16_t(r.top + kTabStrip), r.left, r.bottom, r.right};
            NQPControl* pane = NQP_NewControl(window, c, kNQPUserPane, pr, "", 0, 0, 0);
            NQP_SetControlID(pane, sig, index);
            SetIdentity(pane, *page);
            for (const auto& k : page->children)
                Build(window, pane, *k, QPoint(pr.left, pr.top));
        }
        // The page count is known only after the loop. Pages number from 1, so a missing value
        // selects the first.
        NQP_SetControlMinimum(c, 1);
        NQP_SetControlMaximum(c, index);
        NQP_SetControlValue(c, std::max(1, value));
        // The children were built as pages above; going on would build them a second time as
        // ordinary controls.
        return;
    }
    for (const auto& k : w.children)
        Build(window, c, *k, g.topLeft());
    // Must follow the building of the children, which it counts. Only radio buttons count: three
    // of them and a label give a range of 0 to 3.
    if (kind == kNQPRadioGroup) {
        int count = 0;
        for (int i = 1; i <= NQP_CountSubControls(c); ++i)
            if (NQP_ControlKind(NQP_IndexedSubControl(c, i)) == kNQPRadioButton) ++count;
        NQP_SetControlMinimum(c, 0);
        NQP_SetControlMaximum(c, count);
        if (value) NQP_SetControlValue(c, value);
    }
}

} // namespace

// Returns null when an argument is null, the file cannot be opened or parsed, or the window cannot
// be made. The widget tree is freed on return; the controls do not refer to it.
NQPWindow* NQP_NewNibWindow(const char* nibPath, const char* windowName)
{
    if (!nibPath || !windowName) return nullptr;
    QFile file(QString::fromUtf8(nibPath) + "/" + QString::fromUtf8(windowName) + ".ui");
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    QXmlStreamReader x(&file);
    std::unique_ptr<UiWidget> top;
    QString title;
    if (x.readNextStartElement() && x.name() == QLatin1String("ui")) {
        while (x.readNextStartElement()) {
            // Only the first widget under the root is the window; the file's other sections are
            // skipped.
            if (x.name() == QLatin1String("widget") && !top)
                top = ReadWidget(x);
            else
                x.skipCurrentElement();
        }
    }
    // A parse error ends the reading loops just as an end tag does, so a cut-off file may leave a
    // partial tree; it is rejected here before any window exists. A widget without geometry has
    // width 0 and is refused too.
    if (x.hasError() || !top || top->geometry.width() <= 0 || top->geometry.height() <= 0) return nullptr;
    const bool sheet = PropS(*top, "sheet") == "true";
    NQPWindow* w =
        NQP_NewDialogWindow(int16_t(top->geometry.x()), int16_t(top->geometry.y()),
                            int16_t(top->geometry.width()), int16_t(top->geometry.height()), sheet);
    if (!w) return nullptr;
    NQP_SetDialogName(w, windowName);
    NQP_SetWindowTitle(w, PropS(*top, "windowTitle").toUtf8().constData());
    // The window's own x and y went into placing it, so its children start from (0, 0).
    for (const auto& k : top->children)
        Build(w, nullptr, *k, QPoint(0, 0));
    return w;
}
