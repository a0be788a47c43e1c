// The item chooser as the user sees it (no scripted responder here): it
// opens with the item selected, Return chooses it, other folders open, and
// the filter decides what is listed.
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "NQP_Chooser.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a folder with two directories and one file, and the means to drive a dialog that
// blocks its caller: steps are queued with WhenDialog first, then run from the dialog's own event
// loop.
class ChooserTest : public ::testing::Test
{
  protected:
    std::string folder;
    void SetUp() override
    {
        // The canonical path has symbolic links resolved, so it can be compared with what the
        // dialog reports; the process id keeps runs side by side apart.
        folder = fs::canonical(fs::temp_directory_path()).string() + "/chooser-" + std::to_string(getpid());
        fs::create_directories(folder + "/Tarnhollow.app/Contents");
        fs::create_directories(folder + "/Plain Folder");
        std::ofstream(folder + "/notes.txt") << "notes";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Lists directories only, which hides notes.txt and leaves two rows. Choose then accepts just
    // the Tarnhollow.app folder, so Plain Folder is visible but cannot be the answer.
    static bool Show(const char* path, void*) { return fs::is_directory(path); }
    static bool Choose(const char* path, void*) { return std::string(path).ends_with("/Tarnhollow.app"); }

    NQPChooserOptions Options(const char* selection)
    {
        NQPChooserOptions o;
        o.title = "Please locate Tarnhollow";
        o.folder = folder;
        o.selection = selection;
        o.show = Show;
        o.choosable = Choose;
        return o;
    }
    // Runs `step` on the file dialog once it is up and `ready` holds (looked
    // at every 20 ms): steps the dialog is sure to see, however long it takes
    // on a loaded machine. If it never gets there the test fails and Escape
    // closes the dialog, rather than the test hanging.
    static void WhenDialog(std::function<bool(QFileDialog*)> ready, std::function<void(QFileDialog*)> step)
    {
        // Has no parent and outlives this function, so whichever branch finishes the wait also
        // deletes it.
        auto* timer = new QTimer;
        // The handler captures by value; the shared pointer gives its ticks one counter that lasts
        // as long as the connection.
        auto tries = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, [=] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            const bool up = dialog && dialog->isVisible();
            if (up && ready(dialog)) {
                // Stopped before the step runs, because a step may close the dialog or queue
                // another wait, and this one must not fire again.
                timer->stop();
                timer->deleteLater();
                step(dialog);
            } else if (++*tries > 1500) {
                // More than 1500 looks at 20 ms apart is about 30 seconds.
                timer->stop();
                timer->deleteLater();
                ADD_FAILURE() << "the dialog never got there";
                if (up) PressKey(Qt::Key_Escape);
            }
        });
        timer->start(20);
    }
    static int Listed(QFileDialog* dialog)
    {
        // Qt's own file dialog names its list view "listView". Without one the result is -1, which
        // matches no expected count, so a wait on the count simply goes on.
        auto* list = dialog->findChild<QAbstractItemView*>("listView");
        return list ? list->model()->rowCount(list->rootIndex()) : -1;
    }
    // Sends the key straight to the focused widget, or to the dialog when nothing has focus, and
    // returns once it has been handled.
    static void PressKey(int key)
    {
        QWidget* target = QApplication::focusWidget();
        if (!target) target = QApplication::activeModalWidget();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }
};

TEST_F(ChooserTest, ReturnChoosesTheSelectedGame)
{
    std::string title, directory, selected;
    int listed = -1;
    // The dialog fills its list in the background, so being visible is not enough: the step waits
    // for both rows and for the selection.
    WhenDialog([](QFileDialog* dialog) { return Listed(dialog) == 2 && !dialog->selectedFiles().isEmpty(); },
               [&](QFileDialog* dialog) {
                   // Copied into locals while the dialog is open, and checked after the chooser
                   // has returned.
                   title = dialog->windowTitle().toStdString();
                   directory = dialog->directory().absolutePath().toStdString();
                   selected = dialog->selectedFiles().first().toStdString();
                   listed = Listed(dialog);
                   // The picture goes under TARN_BUNDLE when that is set, else under the current
                   // directory, and is taken before Return closes the dialog.
                   const char* bundle = std::getenv("TARN_BUNDLE");
                   const std::string shots = std::string(bundle ? bundle : ".") + "/screenshots";
                   fs::create_directories(shots);
                   dialog->grab().save(QString::fromStdString(shots + "/locate-dialog.png"));
                   PressKey(Qt::Key_Return);
               });
    std::string path;
    ASSERT_TRUE(NQP_ChooseItemDialog(Options("Tarnhollow.app"), &path));
    EXPECT_EQ(path, folder + "/Tarnhollow.app");
    EXPECT_EQ(title, "Please locate Tarnhollow");
    EXPECT_EQ(directory, folder);
    EXPECT_EQ(selected, folder + "/Tarnhollow.app");
    EXPECT_EQ(listed, 2) << "the two folders, not the file";
}

TEST_F(ChooserTest, AnotherFolderOpensAndEscapeCancels)
{
    std::string opened;
    const std::string plain = folder + "/Plain Folder";
    WhenDialog([](QFileDialog* dialog) { return !dialog->selectedFiles().isEmpty(); },
               [&](QFileDialog*) {
                   PressKey(Qt::Key_Return);
                   // Still open: a plain folder does not end it, it opens.
                   WhenDialog(
                       [&](QFileDialog* dialog) {
                           return dialog->directory().absolutePath().toStdString() == plain;
                       },
                       [&](QFileDialog* dialog) {
                           opened = dialog->directory().absolutePath().toStdString();
                           PressKey(Qt::Key_Escape);
                       });
               });
    std::string path = "untouched";
    EXPECT_FALSE(NQP_ChooseItemDialog(Options("Plain Folder"), &path));
    EXPECT_EQ(opened, folder + "/Plain Folder");
    // Cancelling must return false and leave the caller's string as it was.
    EXPECT_EQ(path, "untouched");
}

} // namespace
