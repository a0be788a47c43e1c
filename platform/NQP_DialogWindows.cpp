// Dialog windows: a dialog is a platform window whose content widget holds
// the controls as child widgets at absolute places; the embedding of controls
// is our own tree, the widgets all sit directly on the content. Here too the
// modal loop and the keyboard focus.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_DialogInternal.h"
#include "NQP_Internal.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

// ---- events -------------------------------------------------------------------

namespace {

void RunAfterKey(std::vector<std::pair<void (*)(void*), void*>>& list)
{
    for (auto& [proc, data] : list)
        proc(data);
    list.clear();
}

} // namespace

namespace {
void (*dialogHelp)(NQPWindow*) = nullptr;

// F1, with no modifier, asks for the dialog's help.
bool HelpKey(const NQPEvent& e)
{
    constexpr uint32_t kF1 = 122;
    if (!dialogHelp || e.eventClass != kNQPClassKeyboard || e.kind != kNQPRawKeyDown) return false;
    if (((e.message >> 8) & 0xFF) != kF1 ||
        (e.modifiers & (kNQPCmdKey | kNQPShiftKey | kNQPOptionKey | kNQPControlKey)))
        return false;
    dialogHelp(e.window);
    return true;
}

// One input event of a dialog sent to its handlers, then the work they left
// for after the key.
void DispatchDialogEvent(NQPEvent& e)
{
    if (HelpKey(e) || KeyToOpenList(e) || ReturnToFocusedButton(e)) return;
    std::vector<std::pair<void (*)(void*), void*>> list;
    auto* saved = afterKey;
    afterKey = &list;
    NQP_DispatchEvent(&e);
    afterKey = saved;
    RunAfterKey(list);
}
} // namespace

// Sends the dialog's queued input to its handlers; other windows keep their
// updates and activations for the main pass, their input goes (the dialog is modal).
void DispatchQueued(NQPWindow* w, std::vector<NQPEvent>& kept)
{
    NQPEvent e;
    while (NQP_NextEvent(&e)) {
        const bool input = e.eventClass == kNQPClassKeyboard || e.eventClass == kNQPClassMouse;
        if (e.window == w && input) {
            DispatchDialogEvent(e);
        } else if (!input || e.window == nullptr) {
            kept.push_back(e);
        }
    }
}

void NQP_SetDialogHelpKey(void (*help)(NQPWindow* dialog))
{
    dialogHelp = help;
}

void NQP_DispatchDialogInput(NQPWindow* window)
{
    if (!Rec(window)) return;
    std::vector<NQPEvent> others;
    NQPEvent e;
    while (NQP_NextEvent(&e)) {
        const bool input = e.eventClass == kNQPClassKeyboard || e.eventClass == kNQPClassMouse;
        if (e.window != window || !input) {
            others.push_back(e);
            continue;
        }
        DispatchDialogEvent(e);
        // A handler may have closed the window.
        if (!Rec(window)) break;
    }
    while (NQP_NextEvent(&e))
        others.push_back(e);
    for (const NQPEvent& other : others)
        NQP_PostEvent(other);
}

NQPEvent ControlEvent(NQPControl* c, uint32_t kind, int16_t part)
{
    NQPEvent e{};
    e.eventClass = kNQPClassControl;
    e.kind = kind;
    e.when = NQP_TickCount();
    e.window = c->window;
    e.message = c->number;
    e.part = part;
    e.modifiers = NQP_CurrentModifiers();
    e.hasModifiers = true;
    return e;
}

namespace {

void SendFocusEvent(NQPControl* c, int16_t part)
{
    if (!Live(c)) return;
    NQPEvent e = ControlEvent(c, kNQPControlSetFocusPart, part);
    NQP_SendEvent(c->target, &e);
}

} // namespace

void SetFocusTo(DialogRec* d, NQPControl* c)
{
    if (d->focus == c) return;
    NQPControl* old = d->focus;
    d->focus = c;
    NQPI_SetFocusTarget(NQP_GetWindowTarget(d->window), c ? c->target : nullptr);
    if (old) SendFocusEvent(old, 0);
    if (c && d->focus == c) {
        SendFocusEvent(c, 1);
        if (c->widget) c->widget->setFocus(Qt::OtherFocusReason);
    } else if (!c && d->content) {
        d->content->setFocus(Qt::OtherFocusReason);
    }
}

void DestroyControlTree(NQPControl* c)
{
    for (NQPControl* k : c->children)
        DestroyControlTree(k);
    c->children.clear();
    NQP_DisposeTarget(c->target);
    if (c->icon) NQP_ReleaseIcon(c->icon);
    controls.erase(c->number);
    aliveControls.erase(c);
    delete c;
}

namespace {

void DialogGone(const NQPWindow* w)
{
    DialogRec* d = Rec(w);
    if (!d) return;
    dialogs.erase(w);
    d->quit = true;
    DestroyControlTree(d->root);
    if (!d->loopDepth) delete d;
    // A record still in a loop is freed when that loop ends.
}

} // namespace

// ---- dialog windows -------------------------------------------------------------

namespace {
// The content shows the theme's window colour behind the controls.
void PaintBackground(NQPWindow* w)
{
    NQPPort* port = NQP_GetWindowPort(w);
    if (!port) return;
    const QColor bg = QApplication::palette().color(QPalette::Window);
    const uint32_t px =
        0xFF000000u | (uint32_t(bg.red()) << 16) | (uint32_t(bg.green()) << 8) | uint32_t(bg.blue());
    const NQPPixMap& pm = port->pixMap;
    for (int y = 0; y < pm.bounds.bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<char*>(pm.baseAddr) + y * pm.rowBytes);
        std::fill(row, row + pm.bounds.right, px);
    }
    NQP_FlushWindow(w, nullptr);
}
} // namespace

NQPWindow* NQP_NewDialogWindow(int16_t left, int16_t top, int16_t width, int16_t height, bool sheet)
{
    NQPWindow* w = NQP_NewWindow(left, top, width, height, 32, 0);
    if (!w) return nullptr;
    // A dialog to the window manager: kept above the window it belongs to,
    // with no maximise or minimise.
    NQP_WindowFrameWidget(w)->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                             Qt::WindowCloseButtonHint);
    auto* d = new DialogRec;
    d->window = w;
    d->sheet = sheet;
    d->content = NQP_WindowContentWidget(w);
    auto* root = new NQPControl;
    root->number = nextControl++;
    root->kind = kNQPRootControl;
    root->window = w;
    root->target = NQP_NewTarget(NQP_GetWindowTarget(w));
    root->rect = NQP_GetWindowPortBounds(w);
    root->widget = d->content;
    controls[root->number] = root;
    aliveControls.insert(root);
    d->root = root;
    dialogs[w] = d;
    QObject::connect(d->content, &QObject::destroyed, [w] { DialogGone(w); });
    NQP_InstallEventHandler(NQP_GetWindowTarget(w), kNQPClassMouse, kNQPMouseDown, DialogMouseDown, w);
    // Installed first, so it runs after every handler the program adds.
    NQP_InstallEventHandler(NQP_GetWindowTarget(w), kNQPClassKeyboard, kNQPRawKeyDown, DialogTab, w);
    NQP_InstallEventHandler(NQP_GetWindowTarget(w), kNQPClassKeyboard, kNQPRawKeyRepeat, DialogTab, w);

    PaintBackground(w);
    return w;
}

void NQP_SizeDialogWindow(NQPWindow* window, int16_t width, int16_t height)
{
    DialogRec* d = Rec(window);
    if (!d) return;
    NQP_SizeWindow(window, width, height);
    d->root->rect = NQP_GetWindowPortBounds(window);
    PaintBackground(window);
}

void NQP_SetDialogResizable(NQPWindow* window)
{
    if (!Rec(window)) return;
    NQPI_SetWindowResizable(window, [](NQPWindow* w) {
        if (DialogRec* d = Rec(w)) {
            d->root->rect = NQP_GetWindowPortBounds(w);
            PaintBackground(w);
        }
    });
}

bool NQP_IsDialogWindow(const NQPWindow* window)
{
    return Rec(window) != nullptr;
}

void NQP_SetDialogName(NQPWindow* window, const char* utf8)
{
    if (DialogRec* d = Rec(window)) d->name = utf8 ? utf8 : "";
}

std::string NQP_DialogName(const NQPWindow* window)
{
    DialogRec* d = Rec(window);
    return d ? d->name : std::string();
}

std::string NQP_WindowTitle(const NQPWindow* window)
{
    QWidget* f = NQP_WindowFrameWidget(const_cast<NQPWindow*>(window));
    return f ? f->windowTitle().toStdString() : std::string();
}

namespace {
std::string commandTitle; // the command running now, for the dialogs it opens

// The longest message sentence that titles a window (a task bar shows less).
constexpr size_t kTitleSentence = 48;

// Where the first sentence of `line` ends: at ".", "?", "!" followed (after
// any closing quotes) by a space or the line's end, or at a ":" ending the
// line. A "." inside a name ("L01.plist") ends nothing.
size_t SentenceEnd(const std::string& line, size_t* quotes)
{
    for (size_t i = 0; i < line.size(); ++i) {
        if (!std::strchr(".?!:", line[i])) continue;
        size_t j = i + 1;
        while (j < line.size() && line[j] == '"')
            ++j;
        if (j == line.size() || (line[i] != ':' && line[j] == ' ')) {
            *quotes = j - i - 1;
            return i;
        }
    }
    *quotes = 0;
    return line.size();
}

bool QuotesBalanced(const std::string& text)
{
    return std::count(text.begin(), text.end(), '"') % 2 == 0;
}

// The first sentence of a message without its closing punctuation, when it
// is short enough to title a window whole; else empty: a title never stops
// in the middle of a phrase, a name or a path.
std::string FirstSentence(const std::string& text)
{
    const std::string line = text.substr(0, text.find_first_of("\r\n"));
    size_t quotes = 0;
    const size_t end = SentenceEnd(line, &quotes);
    std::string sentence = line.substr(0, end) + std::string(quotes, '"');
    while (!sentence.empty() && std::strchr(" ,;", sentence.back()))
        sentence.pop_back();
    if (sentence.empty() || QString::fromStdString(sentence).size() > int(kTitleSentence) ||
        !QuotesBalanced(sentence))
        return "";
    return sentence;
}

// The first sentence of the dialog's first shown text; empty when it has
// none or that sentence is too long for a title.
std::string TextTitle(DialogRec* d)
{
    std::function<const NQPControl*(NQPControl*)> firstText = [&](NQPControl* c) -> const NQPControl* {
        for (NQPControl* k : c->children) {
            if (k->kind == kNQPStaticText && NQP_IsControlShown(k) &&
                !QString::fromStdString(NQP_ControlText(k)).trimmed().isEmpty())
                return k;
            if (const NQPControl* t = firstText(k)) return t;
        }
        return nullptr;
    };
    const NQPControl* text = firstText(d->root);
    return text ? FirstSentence(NQP_ControlText(text)) : std::string();
}

// A dialog the program gave no title is titled with the command that opened
// it, else the first sentence of its message when that is short, else by its
// kind (a question as one: the program's name would tell a window list nothing).
std::string DefaultTitle(DialogRec* d, bool alert)
{
    d->titledByText = false;
    if (!commandTitle.empty()) return commandTitle;
    if (std::string t = TextTitle(d); !t.empty()) {
        d->titledByText = true;
        return t;
    }
    if (alert && d->name.rfind("Confirm", 0) == 0) return "Question";
    return d->name;
}
} // namespace

void NQP_TitleDialogByText(NQPWindow* window)
{
    DialogRec* d = Rec(window);
    if (!d) return;
    d->alert = true;
    NQP_SetWindowTitle(window, DefaultTitle(d, true).c_str());
}

bool NQP_IsAlertWindow(const NQPWindow* window)
{
    const DialogRec* d = Rec(window);
    return d && d->alert;
}

std::string NQP_TestTitleCutShort(NQPWindow* window)
{
    DialogRec* d = Rec(window);
    if (!d) return "";
    const std::string title = NQP_WindowTitle(window);
    if (!QuotesBalanced(title)) return title;
    if (!d->titledByText) return "";
    // Titled by its message: the title is that message's whole first sentence.
    std::vector<std::string> texts;
    std::function<void(NQPControl*)> collect = [&](NQPControl* c) {
        for (NQPControl* k : c->children) {
            if (k->kind == kNQPStaticText && NQP_IsControlShown(k)) texts.push_back(NQP_ControlText(k));
            collect(k);
        }
    };
    collect(d->root);
    for (const std::string& text : texts) {
        // Whole: the text goes on with the sentence's end, or ends; closing
        // quotes in the title may stand after the dropped "?" or ".".
        size_t tail = title.size();
        while (tail > 0 && title[tail - 1] == '"')
            --tail;
        if (text.compare(0, title.size(), title) == 0) {
            const std::string rest = text.substr(title.size());
            if (rest.empty() || rest[0] == '\r' || rest[0] == '\n') return "";
            if (std::strchr(".?!:", rest[0]) && (rest.size() == 1 || std::strchr(" \"\r\n", rest[1])))
                return "";
        }
        if (tail < title.size() && text.compare(0, tail, title, 0, tail) == 0 && text.size() > tail &&
            std::strchr(".?!", text[tail]) && text.compare(tail + 1, title.size() - tail, title, tail) == 0)
            return "";
    }
    return title;
}

void NQP_SetCommandTitle(const char* utf8)
{
    commandTitle = utf8 ? utf8 : "";
}

std::string NQP_CommandTitle()
{
    return commandTitle;
}

void NQP_ShowDialog(NQPWindow* window, NQPWindow* parent, bool sheet)
{
    QWidget* frame = NQP_WindowFrameWidget(window);
    if (!frame) return;
    if (DialogRec* d = Rec(window); d && frame->windowTitle().trimmed().isEmpty())
        NQP_SetWindowTitle(window, DefaultTitle(d, false).c_str());
    NQP_FitDialogTitle(window);
    NQP_NameDialogControls(window);
    QWidget* parentFrame = NQP_WindowFrameWidget(parent);
    NQPI_MakeModal(window, parent, sheet && parentFrame);
    if (sheet && parentFrame) {
        // A sheet: modal to its parent only, centred over it.
        if (DialogRec* d = Rec(window)) d->sheet = true; // whatever the window was made as
        NQPRect p = NQP_GetWindowContentBounds(parent);
        NQPRect b = NQP_GetWindowPortBounds(window);
        const int w = b.right - b.left, h = b.bottom - b.top;
        NQP_MoveWindow(window, int16_t(p.left + (p.right - p.left - w) / 2),
                       int16_t(p.top + (p.bottom - p.top - h) / 2));
    }
    NQP_ShowWindow(window);
    NQP_SelectWindow(window);
}

namespace {
// A quit signal ends the dialog as its Cancel button would, or closes it
// unanswered when it has none (its caller then takes it as cancelled).
void CancelForQuit(NQPWindow* window, DialogRec* d, std::vector<NQPEvent>& kept)
{
    NQPResponse cancel;
    cancel.command = NQPCode("not!");
    if (NQPControl* c = FindControl(d->root, cancel))
        if (auto* b = qobject_cast<QAbstractButton*>(c->widget.data()); b && b->isEnabled() && c->active)
            b->click();
    DispatchQueued(window, kept);
}
} // namespace

namespace {
int modalLoops = 0;

// A dialog opens with the keyboard on a control, never on its background,
// where a reader hears nothing and an arrow key does nothing: an alert on its
// default button, any other on its first control that is not a push button
// (so that Return stays the default button's), else on its default button.
void FocusOpeningControl(DialogRec* d)
{
    if (Live(d->focus)) return;
    NQPControl *first = nullptr, *byDefault = nullptr;
    for (NQPControl* c : TabOrder(d)) {
        if (c->kind != kNQPPushButton) {
            if (!first) first = c;
        } else if (c->isDefault && !byDefault) {
            byDefault = c;
        }
    }
    NQPControl* to = d->alert || !first ? byDefault : first;
    if (!to) return;
    SetFocusTo(d, to);
    if (IsField(to)) NQP_SelectControlText(to, 0, 32767);
}
} // namespace

bool NQPI_InModalLoop()
{
    return modalLoops > 0;
}

bool NQP_RunModalLoop(NQPWindow* window)
{
    DialogRec* d = Rec(window);
    if (!d) return true;
    ++modalLoops;
    // A window shown as any other and then run modally joins the modal layer.
    if (QWidget* frame = NQP_WindowFrameWidget(window);
        frame && frame->isVisible() && frame->windowModality() == Qt::NonModal)
        NQPI_MakeModal(window, nullptr, false);
    Responder& r = R();
    const uint32_t quitSignals = NQP_QuitSignalCount();
    if (d->loopDepth == 0) FocusOpeningControl(d);
    ++d->loopDepth;
    d->quit = false;
    bool answered = true;
    std::vector<NQPEvent> kept;
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    // Offscreen nobody can see or answer a dialog: without a script it is
    // written out and closed at once, as if cancelled, rather than waiting forever.
    if (!r.on && QGuiApplication::platformName() == QLatin1String("offscreen")) {
        const NQPDialogRecord rec = MakeRecord(d);
        std::fprintf(stderr, "%s", rec.name.c_str());
        for (const auto& t : rec.texts)
            std::fprintf(stderr, "\n%s", t.c_str());
        std::fprintf(stderr, "\n[closed: offscreen, nothing to answer it]\n");
        answered = false;
        d->quit = true;
    }
    while (!d->quit) {
        NQPI_ProcessEvents(false);
        NQPI_DrainQuitPipe();
        if (NQP_QuitSignalCount() != quitSignals || NQPI_QuitPending()) {
            CancelForQuit(window, d, kept);
            if (!Rec(window) || d->quit) break;
            answered = false;
            break;
        }
        DispatchQueued(window, kept);
        if (d->quit) break;
        if (r.on) {
            if (r.queue.empty()) {
                if (d->record < 0) {
                    d->record = int(r.records.size());
                    r.records.push_back(MakeRecord(d));
                    ReportClipped(r.records.back());
                }
                NQPDialogRecord& rec = r.records[size_t(d->record)];
                rec.unanswered = true;
                const std::string msg = "dialog \"" + rec.name + "\" opened with no scripted action" +
                                        (rec.texts.empty() ? std::string() : ": " + rec.texts[0]);
                if (r.failure) r.failure(msg.c_str());
                answered = false;
                break;
            }
            NQPResponse action = r.queue.front();
            r.queue.erase(r.queue.begin());
            Perform(window, action);
            DispatchQueued(window, kept);
            continue;
        }
        wake.start(1000 / 60 + 1);
        NQPI_ProcessEvents(true);
    }
    wake.stop();
    --modalLoops;
    for (auto& e : kept)
        NQP_PostEvent(e);
    if (--d->loopDepth == 0 && !Rec(window)) delete d;
    return answered;
}

void NQP_QuitModalLoop(NQPWindow* window)
{
    if (DialogRec* d = Rec(window)) d->quit = true;
}

bool NQP_InModalLoop(const NQPWindow* window)
{
    DialogRec* d = Rec(window);
    return d && d->loopDepth > 0;
}

// ---- keyboard focus -------------------------------------------------------------

void NQP_SetKeyboardFocus(NQPWindow* window, NQPControl* control)
{
    DialogRec* d = Rec(window);
    if (!d) return;
    NQPControl* c = Live(control);
    if (c && c->window != window) return;
    SetFocusTo(d, c);
}

void NQP_ClearKeyboardFocus(NQPWindow* window)
{
    if (DialogRec* d = Rec(window)) SetFocusTo(d, nullptr);
}

NQPControl* NQP_KeyboardFocus(const NQPWindow* window)
{
    DialogRec* d = Rec(window);
    return d ? d->focus : nullptr;
}

void NQP_AfterKey(void (*proc)(void*), void* data)
{
    if (!proc) return;
    if (afterKey)
        afterKey->push_back({proc, data});
    else
        proc(data);
}
