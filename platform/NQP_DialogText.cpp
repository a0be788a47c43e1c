// Text settings of the current port, measuring and line breaking with the
// toolkit's font metrics, and the file dialogs.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QSortFilterProxyModel>
#include <QStandardPaths>

#include <algorithm>
#include <map>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_Internal.h"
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

namespace {

// The folder the last save-file dialog saved into, this run.
QString& LastSaveFolder()
{
    static QString folder;
    return folder;
}

// Where a save-file dialog opens: the folder saved into last, else the
// designer's pictures folder, else the home folder; never the working
// folder, which is the program's own resources.
QString SaveFolder()
{
    if (!LastSaveFolder().isEmpty() && QFileInfo(LastSaveFolder()).isDir()) return LastSaveFolder();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
    return QDir::homePath();
}

} // namespace

bool NQP_SaveFileDialog(const char* message, const char* defaultName, std::string* path)
{
    if (!NQP_HasApplication()) return false;
    const QString folder = SaveFolder();
    QString p;
    if (NQP_ResponderEnabled()) {
        NQPDialogRecord rec;
        rec.name = "Save File";
        rec.title = message ? message : "";
        rec.folder = folder.toStdString();
        rec.selection = defaultName ? defaultName : "";
        std::string chosen;
        if (!NQPI_ResponderChoose(rec, &chosen)) return false;
        p = QString::fromStdString(chosen);
    } else {
        p = QFileDialog::getSaveFileName(
            nullptr, QString::fromUtf8(message ? message : ""),
            QDir(folder).filePath(QString::fromUtf8(defaultName ? defaultName : "")));
    }
    if (p.isEmpty()) return false;
    LastSaveFolder() = QFileInfo(p).absolutePath();
    if (path) *path = p.toStdString();
    return true;
}

namespace {

// Lists folders and the files a predicate admits.
class FileFilterModel : public QSortFilterProxyModel
{
  public:
    FileFilterModel(bool (*show)(const char*, void*), void* data) : show(show), data(data) {}

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!model || !show) return true;
        const QModelIndex index = model->index(row, 0, parent);
        if (model->isDir(index)) return true;
        return show(model->filePath(index).toStdString().c_str(), data);
    }

  private:
    bool (*show)(const char*, void*);
    void* data;
};

} // namespace

bool NQP_OpenFileDialog(const char* title, const char* folder, bool (*show)(const char* path, void* data),
                        void* data, std::string* path)
{
    if (!NQP_HasApplication()) return false;
    if (NQP_ResponderEnabled()) {
        NQPDialogRecord rec;
        rec.name = "Open File";
        rec.title = title ? title : "";
        rec.folder = folder ? folder : "";
        std::string chosen;
        if (!NQPI_ResponderChoose(rec, &chosen)) return false;
        if (show && !show(chosen.c_str(), data)) return false;
        if (path) *path = chosen;
        return true;
    }
    QFileDialog dialog(nullptr, QString::fromUtf8(title ? title : ""),
                       QString::fromUtf8(folder ? folder : ""));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The toolkit's own dialog, since only it takes a filter over each item.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setProxyModel(new FileFilterModel(show, data));
    NQPI_PlaceToolkitDialog(&dialog);
    if (NQPI_ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    if (path) *path = dialog.selectedFiles().first().toStdString();
    return true;
}
