// Text settings of the current port, measuring and line breaking with the
// toolkit's font metrics, and the file dialogs.
#include <QApplication>
#include <QFileDialog>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>
#include <map>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_Window.h"

namespace {

// Each port keeps its own settings; without a port there is one set.
std::map<const NQPPort*, NQPTextParams>& Styles()
{
    static std::map<const NQPPort*, NQPTextParams> styles;
    return styles;
}

const NQPPort* CurrentPort()
{
    NQPPort* port = nullptr;
    NQP_GetGWorld(&port, nullptr);
    return port;
}

QStringList& Families()
{
    static QStringList families;
    if (families.isEmpty() && NQP_HasApplication()) families = QFontDatabase::families();
    return families;
}

QFont FontOf(const NQPTextParams& s)
{
    QFont f = NQP_HasApplication() ? QApplication::font() : QFont();
    const QStringList& fam = Families();
    if (s.font > 0 && s.font <= fam.size()) f.setFamily(fam[s.font - 1]);
    // Size 0 is the font's default: the system font's 12 pixels.
    f.setPixelSize(s.size > 0 ? s.size : 12);
    f.setBold(s.face & 1);
    f.setItalic(s.face & 2);
    f.setUnderline(s.face & 4);
    if (s.face & 32) f.setStretch(QFont::Condensed);
    if (s.face & 64) f.setStretch(QFont::Expanded);
    return f;
}

QString Decode(const unsigned char* text, int length)
{
    // Mac Roman bytes: the ASCII half is the same; the upper half is measured
    // as Latin-1 characters of the same width class.
    return QString::fromLatin1(reinterpret_cast<const char*>(text), std::max(0, length));
}

} // namespace

NQPTextParams NQP_GetPortTextParams()
{
    auto& m = Styles();
    auto it = m.find(CurrentPort());
    return it == m.end() ? NQPTextParams{0, 0, 0, 0} : it->second;
}

void NQP_SetPortTextParams(const NQPTextParams& style)
{
    Styles()[CurrentPort()] = style;
}

int16_t NQP_FontNumber(const char* familyUtf8)
{
    if (!familyUtf8) return 0;
    const QString name = QString::fromUtf8(familyUtf8);
    const QStringList& fam = Families();
    for (int i = 0; i < fam.size(); ++i)
        if (fam[i].compare(name, Qt::CaseInsensitive) == 0) return int16_t(std::min(i + 1, 32767));
    return 0;
}

int NQP_TextWidth(const NQPTextParams& params, const unsigned char* text, int length)
{
    if (!text || length <= 0) return 0;
    if (!NQP_HasApplication()) return 7 * length; // no fonts without the toolkit: a fixed pitch
    QFontMetrics fm(FontOf(params));
    return fm.horizontalAdvance(Decode(text, length));
}

void NQP_FontMetrics(const NQPTextParams& params, int* ascent, int* descent, int* leading)
{
    int a = 9, d = 3, l = 0;
    if (NQP_HasApplication()) {
        QFontMetrics fm(FontOf(params));
        a = fm.ascent();
        d = fm.descent();
        l = fm.leading();
    }
    if (ascent) *ascent = a;
    if (descent) *descent = d;
    if (leading) *leading = l;
}

int NQP_LineBreak(const NQPTextParams& params, const unsigned char* text, int length, int width)
{
    if (!text || length <= 0) return 0;
    // A return ends the line after it.
    int end = length;
    for (int i = 0; i < length; ++i)
        if (text[i] == 0x0D) {
            end = i + 1;
            break;
        }
    if (NQP_TextWidth(params, text, end) <= width) return end;
    // The longest run that fits, broken after the last space in it (spaces
    // at the break hang past the edge); without a space, between characters.
    int fit = 0;
    while (fit < end && NQP_TextWidth(params, text, fit + 1) <= width)
        ++fit;
    int brk = fit;
    while (brk < end && text[brk] == ' ')
        ++brk;
    if (brk > fit) return brk;
    for (int i = fit; i > 0; --i)
        if (text[i - 1] == ' ') return i;
    return std::max(1, fit);
}

bool NQP_SaveFileDialog(const char* message, const char* defaultName, std::string* path)
{
    if (!NQP_HasApplication() || NQP_ResponderEnabled()) return false;
    const QString p = QFileDialog::getSaveFileName(nullptr, QString::fromUtf8(message ? message : ""),
                                                   QString::fromUtf8(defaultName ? defaultName : ""));
    if (p.isEmpty()) return false;
    if (path) *path = p.toStdString();
    return true;
}

bool NQP_OpenFileDialog(const std::vector<std::string>& extensions, std::string* path)
{
    if (!NQP_HasApplication() || NQP_ResponderEnabled()) return false;
    QString filter;
    for (const auto& e : extensions)
        filter += QString("*.%1 ").arg(QString::fromUtf8(e.c_str()));
    const QString p = QFileDialog::getOpenFileName(nullptr, QString(), QString(),
                                                   filter.isEmpty() ? QString() : "(" + filter.trimmed() + ")");
    if (p.isEmpty()) return false;
    if (path) *path = p.toStdString();
    return true;
}
