// Rich-text controls: styling the selection and handing out the text.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_DialogInternal.h"
#include "NQP_Internal.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

// ---- rich text -----------------------------------------------------------------

namespace {

// A format change applies to the selection, else to what is typed next.
template <class Change> void ChangeFormat(QTextEdit* r, Change change)
{
    // The change starts from the single format at the cursor, so a toggle over a mixed selection
    // is decided there and then applied to all of it.
    QTextCursor cursor = r->textCursor();
    QTextCharFormat format = cursor.charFormat();
    change(format);
    if (cursor.hasSelection())
        cursor.mergeCharFormat(format);
    else
        r->mergeCurrentCharFormat(format);
}

QColor Rgb(uint32_t rgb)
{
    // Only the low 24 bits count: 0x12FF8000 becomes the opaque 0xFFFF8000.
    return QColor::fromRgb(0xFF000000u | (rgb & 0xFFFFFF));
}

// Colours each character of [from, to) along a gradient.
void Gradient(QTextDocument* doc, int from, int to, uint32_t a, uint32_t b)
{
    const int n = to - from;
    for (int i = 0; i < n; ++i) {
        // Five characters get t = 0, 0.25, 0.5, 0.75 and 1, so both end colours are reached
        // exactly. A lone character takes the first colour, which also avoids dividing by zero.
        const double t = n > 1 ? double(i) / double(n - 1) : 0.0;
        auto mix = [&](int shift) {
            const double x = double((a >> shift) & 0xFF) * (1.0 - t) + double((b >> shift) & 0xFF) * t;
            // The rounded channel goes back to its own bit position, so the three results can be
            // joined with OR. Halfway from 0x00 to 0xFF is 127.5, which rounds to 128.
            return uint32_t(std::lround(x)) << shift;
        };
        // A separate cursor does the selecting, so the user's own caret and selection stay as they
        // are.
        QTextCursor c(doc);
        c.setPosition(from + i);
        c.setPosition(from + i + 1, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setForeground(Rgb(mix(16) | mix(8) | mix(0)));
        // Merging touches only the foreground; the character's font and other styling remain.
        c.mergeCharFormat(f);
    }
}

} // namespace

void NQP_RichTextCommand(NQPControl* control, int command)
{
    QTextEdit* r = RichWidget(Live(control));
    if (!r) return;
    switch (command) {
    case kNQPRichSelectAll:
        r->selectAll();
        break;
    case kNQPRichCopy:
        r->copy();
        break;
    case kNQPRichCut:
        r->cut();
        break;
    case kNQPRichPaste:
        r->paste();
        break;
    default:
        break;
    }
}

void NQP_RichTextFace(NQPControl* control, uint8_t face)
{
    QTextEdit* r = RichWidget(Live(control));
    if (!r) return;
    ChangeFormat(r, [&](QTextCharFormat& f) {
        // Zero clears every style the bits below can set, but leaves family, size and colour
        // alone.
        if (!face) {
            f.setFontWeight(QFont::Normal);
            f.setFontItalic(false);
            f.setFontUnderline(false);
            f.setTextOutline(Qt::NoPen);
            f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            f.setFontLetterSpacing(0);
            return;
        }
        // Each face given is turned on, or off where it already is.
        if (face & 1) f.setFontWeight(f.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        if (face & 2) f.setFontItalic(!f.fontItalic());
        if (face & 4) f.setFontUnderline(!f.fontUnderline());
        // Outline and shadow share the one text outline property and are told apart by their pens,
        // so only one can be on. With both bits given (24) the shadow is set last and replaces the
        // outline.
        const QPen outline(Qt::black, 1), shadow(Qt::gray, 2);
        if (face & 8) f.setTextOutline(f.textOutline() == outline ? QPen(Qt::NoPen) : outline);
        if (face & 16) f.setTextOutline(f.textOutline() == shadow ? QPen(Qt::NoPen) : shadow);
        // Read before either spacing bit is handled, so both judge the spacing the text started
        // with. Spacing that is not absolute counts as 0.
        const double spacing =
            f.fontLetterSpacingType() == QFont::AbsoluteSpacing ? f.fontLetterSpacing() : 0.0;
        if (face & 32) {
            f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            // Spacing of 0 or 1 becomes -1, and -1 goes back to 0; the next bit mirrors this.
            f.setFontLetterSpacing(spacing < 0 ? 0 : -1);
        }
        if (face & 64) {
            f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            f.setFontLetterSpacing(spacing > 0 ? 0 : 1);
        }
    });
}

void NQP_RichTextFont(NQPControl* control, const char* family)
{
    if (QTextEdit* r = RichWidget(Live(control)); r && family && *family) {
        const QString name = QString::fromUtf8(family);
        ChangeFormat(r, [&](QTextCharFormat& f) { f.setFontFamilies({name}); });
    }
}

void NQP_RichTextSize(NQPControl* control, int pixels)
{
    if (QTextEdit* r = RichWidget(Live(control)); r && pixels > 0)
        ChangeFormat(r, [&](QTextCharFormat& f) {
            QFont font = f.font();
            font.setPixelSize(pixels);
            // Copies only the properties set on the font; otherwise unset ones would be written
            // into the format as explicit defaults.
            f.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
        });
}

void NQP_RichTextColour(NQPControl* control, uint32_t rgb)
{
    if (QTextEdit* r = RichWidget(Live(control)))
        ChangeFormat(r, [&](QTextCharFormat& f) { f.setForeground(Rgb(rgb)); });
}

void NQP_RichTextGradient(NQPControl* control, uint32_t from, uint32_t to, bool perWord)
{
    QTextEdit* r = RichWidget(Live(control));
    if (!r) return;
    const QTextCursor cursor = r->textCursor();
    // Unlike the other styling calls, a gradient needs existing characters to spread over, so
    // nothing is kept for later typing.
    if (!cursor.hasSelection()) return;
    const int start = cursor.selectionStart(), end = cursor.selectionEnd();
    QTextDocument* doc = r->document();
    if (!perWord) {
        Gradient(doc, start, end, from, to);
        return;
    }
    // Each word on its own, from the first colour to the second.
    int word = -1;
    // Runs one step past the last character so that a word touching the end is closed too. With
    // "ab cd" at 0 to 5, i = 2 colours [0, 2) and i = 5 colours [3, 5).
    for (int i = start; i <= end; ++i) {
        const bool letter = i < end && !doc->characterAt(i).isSpace();
        if (letter && word < 0) word = i;
        if (!letter && word >= 0) {
            Gradient(doc, word, i, from, to);
            word = -1;
        }
    }
}

std::string NQP_RichTextHTML(const NQPControl* control)
{
    QTextEdit* r = RichWidget(Live(control));
    // Even an empty document yields some markup, so an empty string means there was no rich-text
    // widget.
    return r ? r->toHtml().toStdString() : std::string();
}

void NQP_RichTextToClipboard(const NQPControl* control)
{
    QTextEdit* r = RichWidget(Live(control));
    if (!r) return;
    // The clipboard takes ownership of this object, so it must not be deleted here. It carries the
    // whole document, whatever is selected, in two forms for targets that accept only plain text.
    auto* data = new QMimeData;
    data->setHtml(r->toHtml());
    data->setText(r->toPlainText());
    QGuiApplication::clipboard()->setMimeData(data);
}
