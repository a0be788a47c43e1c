// The item chooser as the user sees it (no scripted responder here): it
// opens with the item selected, Return chooses it, other folders open, and
// the filter decides what is listed.
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "NQP_Chooser.h"

namespace {

namespace fs = std::filesystem;

class ChooserTest : public ::testing::Test
{
  protected:
    std::string folder;
    void SetUp() override
    {
        folder = fs::canonical(fs::temp_directory_path()).string() + "/chooser-" + std::to_string(getpid());
        fs::create_directories(folder + "/Tarnhollow.app/Contents");
        fs::create_directories(folder + "/Plain Folder");
        std::ofstream(folder + "/notes.txt") << "notes";
    }
    void TearDown() override { fs::remove_all(folder); }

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
    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle().toStdString();
        directory = dialog->directory().absolutePath().toStdString();
        if (!dialog->selectedFiles().isEmpty()) selected = dialog->selectedFiles().first().toStdString();
        if (auto* list = dialog->findChild<QAbstractItemView*>("listView"))
            listed = list->model()->rowCount(list->rootIndex());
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
    QTimer::singleShot(300, [&] { PressKey(Qt::Key_Return); });
    QTimer::singleShot(700, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "still open: a plain folder does not end it";
        opened = dialog->directory().absolutePath().toStdString();
        PressKey(Qt::Key_Escape);
    });
    std::string path = "untouched";
    EXPECT_FALSE(NQP_ChooseItemDialog(Options("Plain Folder"), &path));
    EXPECT_EQ(opened, folder + "/Plain Folder");
    EXPECT_EQ(path, "untouched");
}

} // namespace
