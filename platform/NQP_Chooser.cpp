// The item chooser: a Qt file dialog (its own widgets, so that the list can be
// filtered) in folder mode, whose Choose button ends the dialog only for an
// item the caller accepts and otherwise opens the folder selected.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

#include "NQP_App.h"
#include "NQP_Chooser.h"
#include "NQP_Dialog.h"
#include "NQP_Internal.h"

namespace {

// Decides row by row what the dialog lists. It holds references to the options and the dialog, so
// both must outlive its use.
class ChooserFilter : public QSortFilterProxyModel
{
  public:
    ChooserFilter(const NQPChooserOptions& options, QFileDialog* dialog) : options(options), dialog(dialog) {}

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
        // Without a file system model there is no path to judge, and without a show callback there
        // is no rule, so the row stays.
        if (!model || !options.show) return true;
        const QString path = model->filePath(model->index(row, 0, parent));
        // The folders leading to the one shown stay, or the dialog could not show it.
        const QString shown = dialog->directory().absolutePath();
        // With "/opt/games/tarn" shown, "/opt" stays because the shown path starts with "/opt/",
        // while "/opt/ga" does not match. The root already ends in a slash; adding another would
        // make "//", which no path here starts with.
        if (shown == path || shown.startsWith(path.endsWith('/') ? path : path + '/')) return true;
        return options.show(path.toUtf8().constData(), options.data);
    }

  private:
    const NQPChooserOptions& options;
    QFileDialog* dialog;
};

class ChooserDialog : public QFileDialog
{
  public:
    explicit ChooserDialog(const NQPChooserOptions& options) : options(options) {}
    QString chosen;

    // Runs when the user confirms. Returning without QDialog::accept keeps the dialog open, which
    // is how a refused item turns into browsing.
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.isEmpty()) return;
        const QString path = files.first();
        if (!options.choosable || options.choosable(path.toUtf8().constData(), options.data)) {
            chosen = path;
            QDialog::accept();
            return;
        }
        // A refused folder is opened unless it is the one already shown; a refused plain file does
        // nothing.
        if (QFileInfo(path).isDir() && QDir(path) != directory()) setDirectory(path);
    }

  private:
    const NQPChooserOptions& options;
};

} // namespace

bool NQP_ChooseItemDialog(const NQPChooserOptions& options, std::string* path)
{
    const std::string folder = options.folder.empty() ? QDir::homePath().toStdString() : options.folder;
    // Asked before the application check, so scripted answers work with no toolkit application at
    // all.
    if (NQP_ResponderEnabled()) {
        NQPDialogRecord record;
        record.name = "Choose Item";
        record.title = options.title;
        record.folder = folder;
        record.selection = options.selection;
        return NQPI_ResponderChooseItem(record, path);
    }
    if (!NQP_HasApplication()) return false;
    ChooserDialog dialog(options);
    dialog.setWindowTitle(QString::fromStdString(options.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, "Choose");
    dialog.setProxyModel(new ChooserFilter(options, &dialog));
    dialog.setDirectory(QString::fromStdString(folder));
    if (!options.selection.empty()) dialog.selectFile(QString::fromStdString(options.selection));
    NQPI_PlaceToolkitDialog(&dialog);
    // ChooserDialog sets `chosen` just before accepting, so a cancelled dialog leaves the caller's
    // path untouched.
    if (NQPI_ExecDialog(dialog) != QDialog::Accepted || dialog.chosen.isEmpty()) return false;
    if (path) *path = dialog.chosen.toStdString();
    return true;
}
