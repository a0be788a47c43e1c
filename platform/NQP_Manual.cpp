// The manual's window: a text browser over the folder of Markdown pages, a
// row of Back, Forward and Contents, a Find field and a line that says what
// a search or a link found.
#include "NQP_Manual.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <vector>

#include "NQP_App.h"
#include "NQP_WindowInternal.h"

namespace {

// The widest picture the window shows at its size, the words in it legible
// (the pictures are of the editor's windows, 1200 pixels at most); where the
// screen is narrower a wider picture is shown smaller, its proportions kept.
int WidestPicture()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() - 120 : 760;
    return std::clamp(room, 480, 1200);
}

// A heading's words as a link names them: lower case, spaces as "-", other
// signs but "-" and "_" left out.
QString Slug(const QString& heading)
{
    QString slug;
    for (const QChar c : heading.toLower()) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'_')
            slug += c;
        else if (c == u' ')
            slug += u'-';
    }
    return slug;
}

// A page as the window shows it: its headings named for links to them, each
// picture fitted and its words put whole under it, once. The toolkit makes a
// picture of each piece of words that markup splits (`code`, *stress*), all
// of one picture in a row: they are made one again. Gives the page's title,
// its first heading.
QString Dress(QTextDocument* doc, const QDir& here)
{
    const int widest = WidestPicture();
    struct Picture
    {
        int position;
        int pieces;
        QTextImageFormat format;
        QString words;
    };
    std::vector<Picture> pictures;
    QString title;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().headingLevel() > 0) {
            if (title.isEmpty()) title = b.text();
            QTextCursor c(b);
            c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            QTextCharFormat named;
            named.setAnchor(true);
            named.setAnchorNames({Slug(b.text())});
            c.mergeCharFormat(named);
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !f.charFormat().isImageFormat()) continue;
            const QTextImageFormat format = f.charFormat().toImageFormat();
            const QString words = format.property(QTextFormat::ImageAltText).toString();
            // A fragment of one format holds as many pictures as characters.
            for (int i = 0; i < f.length(); ++i) {
                Picture* last = pictures.empty() ? nullptr : &pictures.back();
                if (last && last->position + last->pieces == f.position() + i &&
                    last->format.name() == format.name()) {
                    if (i == 0) last->words += words;
                    ++last->pieces;
                } else {
                    pictures.push_back({f.position() + i, 1, format, words});
                }
            }
        }
    }
    // From the last: each caption moves what follows it.
    for (auto p = pictures.rbegin(); p != pictures.rend(); ++p) {
        QTextImageFormat format = p->format;
        format.setProperty(QTextFormat::ImageAltText, p->words);
        const QSize size = QImageReader(here.absoluteFilePath(format.name())).size();
        if (size.width() > widest) {
            format.setWidth(widest);
            format.setHeight(double(size.height()) * widest / size.width());
        }
        QTextCursor c(doc);
        c.setPosition(p->position + 1);
        c.setPosition(p->position + p->pieces, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        c.setPosition(p->position);
        c.setPosition(p->position + 1, QTextCursor::KeepAnchor);
        c.setCharFormat(format);
        if (p->words.isEmpty()) continue;
        c.clearSelection();
        c.movePosition(QTextCursor::EndOfBlock);
        QTextCharFormat caption;
        caption.setFontItalic(true);
        c.insertBlock(QTextBlockFormat(), caption);
        c.insertText(QStringLiteral("Picture: %1").arg(p->words), caption);
    }
    return title;
}

class ManualWindow;

class ManualBrowser : public QTextBrowser
{
  public:
    explicit ManualBrowser(ManualWindow* owner) : owner(owner) {}

  protected:
    void doSetSource(const QUrl& url, QTextDocument::ResourceType type) override;

  private:
    ManualWindow* owner;
};

class ManualWindow : public QWidget
{
  public:
    QString folder;
    ManualBrowser* browser;
    QPushButton* back;
    QPushButton* forward;
    QPushButton* contents;
    QLineEdit* find;
    QLabel* said;

    ManualWindow()
    {
        setObjectName(QStringLiteral("manual"));
        browser = new ManualBrowser(this);
        browser->setObjectName(QStringLiteral("manualPage"));
        // A caret the arrows move, which a screen reader follows, besides Tab
        // and Return through the links.
        browser->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
        browser->setOpenExternalLinks(false);
        back = Button("Back", "Alt+Left");
        forward = Button("Forward", "Alt+Right");
        contents = Button("Contents", "Alt+Home");
        back->setEnabled(false);
        forward->setEnabled(false);
        auto* findLabel = new QLabel(QStringLiteral("&Find:"));
        find = new QLineEdit;
        find->setObjectName(QStringLiteral("manualFind"));
        find->setAccessibleName(QStringLiteral("Find in the manual"));
        find->setAccessibleDescription(
            QStringLiteral("Return finds the next place, Shift+Return the one before, over every page"));
        findLabel->setBuddy(find);
        said = new QLabel;
        said->setObjectName(QStringLiteral("manualSaid"));
        said->setTextFormat(Qt::PlainText);
        said->setFocusPolicy(Qt::ClickFocus);

        auto* row = new QHBoxLayout;
        row->addWidget(back);
        row->addWidget(forward);
        row->addWidget(contents);
        row->addSpacing(12);
        row->addWidget(findLabel);
        row->addWidget(find, 1);
        auto* column = new QVBoxLayout(this);
        column->addLayout(row);
        column->addWidget(browser, 1);
        column->addWidget(said);
        setTabOrder(browser, back);
        setTabOrder(back, forward);
        setTabOrder(forward, contents);
        setTabOrder(contents, find);

        QObject::connect(back, &QPushButton::clicked, browser, &QTextBrowser::backward);
        QObject::connect(forward, &QPushButton::clicked, browser, &QTextBrowser::forward);
        QObject::connect(contents, &QPushButton::clicked, [this] { Open(QStringLiteral("README.md")); });
        QObject::connect(browser, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
        QObject::connect(browser, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
        QObject::connect(browser, &QTextBrowser::sourceChanged, [this](const QUrl& url) { Shown(url); });
        QObject::connect(find, &QLineEdit::returnPressed, [this] { FindNext(false); });
        Key(Qt::ALT | Qt::Key_Left, [this] { browser->backward(); });
        Key(Qt::ALT | Qt::Key_Right, [this] { browser->forward(); });
        Key(Qt::ALT | Qt::Key_Home, [this] { Open(QStringLiteral("README.md")); });
        Key(QKeySequence::Find, [this] {
            find->setFocus(Qt::ShortcutFocusReason);
            find->selectAll();
        });
        Key(Qt::Key_F3, [this] { FindNext(false); });
        Key(Qt::SHIFT | Qt::Key_F3, [this] { FindNext(true); });
        Key(QKeySequence::Close, [this] { Close(); });
        Key(Qt::Key_Escape, [this] {
            if (find->hasFocus() || said->hasFocus())
                browser->setFocus(Qt::OtherFocusReason);
            else
                Close();
        });
        auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return), find);
        previous->setContext(Qt::WidgetShortcut);
        QObject::connect(previous, &QShortcut::activated, [this] { FindNext(true); });
        resize(WidestPicture() + 60, 720);
    }

    // Shows a page of the folder ("name.md#heading"); false when it is not there.
    bool Open(const QString& page)
    {
        const qsizetype hash = page.indexOf(u'#');
        const QString name = hash < 0 ? page : page.left(hash);
        QUrl url = QUrl::fromLocalFile(QDir(folder).absoluteFilePath(name));
        if (hash >= 0) url.setFragment(page.mid(hash + 1));
        if (!QFileInfo(url.toLocalFile()).isFile()) return false;
        browser->setSource(url, QTextDocument::MarkdownResource);
        return true;
    }

    // What a link or a search found, or why it found nothing.
    void Say(const QString& words) { said->setText(words); }

    // The window that had the keyboard when the manual was asked for, which
    // takes it back when the manual closes.
    QPointer<QWidget> keyboardWas;

    // Hides the window and gives the keyboard back: to the window that had
    // it, else to the window the designer worked in last.
    void Close()
    {
        hide();
        GiveKeyboardBack();
    }

  protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        if (!event->isAccepted()) return;
        // The close box hides the window once this returns.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!isVisible()) GiveKeyboardBack();
            },
            Qt::QueuedConnection);
    }

  private:
    void GiveKeyboardBack()
    {
        if (keyboardWas && keyboardWas->isVisible() && !keyboardWas->isMinimized())
            HandKeyboardTo(keyboardWas);
        else
            HandKeyboardOn(nullptr);
    }

    QPushButton* Button(const char* title, const char* key)
    {
        auto* b = new QPushButton(QString::fromUtf8(title));
        b->setToolTip(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(title), QString::fromUtf8(key)));
        b->setAccessibleDescription(QString::fromUtf8(key));
        b->setAutoDefault(false);
        return b;
    }

    template <class F> void Key(const QKeySequence& keys, F f)
    {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        QObject::connect(s, &QShortcut::activated, f);
    }

    // A page once shown, dressed; the window titled after it, at its heading
    // when the link names one.
    void Shown(const QUrl& url)
    {
        QTextDocument* doc = browser->document();
        doc->setUndoRedoEnabled(false);
        const QString title = Dress(doc, QFileInfo(url.toLocalFile()).dir());
        setWindowTitle(QStringLiteral("Manual: %1").arg(title.isEmpty() ? url.fileName() : title));
        browser->setAccessibleName(title.isEmpty() ? url.fileName() : title);
        if (!url.fragment().isEmpty()) browser->scrollToAnchor(url.fragment());
    }

    // The pages in the order of the contents (README.md and the pages it
    // links to), then any other page.
    QStringList Pages() const
    {
        QStringList pages{QStringLiteral("README.md")};
        QFile readme(QDir(folder).absoluteFilePath(QStringLiteral("README.md")));
        if (readme.open(QIODevice::ReadOnly)) {
            static const QRegularExpression link(QStringLiteral("\\]\\(([^)#/]+\\.md)"));
            const QString text = QString::fromUtf8(readme.readAll());
            for (auto m = link.globalMatch(text); m.hasNext();) {
                const QString name = m.next().captured(1);
                if (!pages.contains(name)) pages << name;
            }
        }
        QStringList rest = QDir(folder).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
        for (const QString& name : rest)
            if (!pages.contains(name)) pages << name;
        return pages;
    }

    // Finds the words of the Find field after (before) the selection on this
    // page, then on the next (previous) pages in turn, round to this one.
    void FindNext(bool backward)
    {
        const QString words = find->text();
        if (words.isEmpty()) {
            Say(QStringLiteral("Type the words to find in the Find field first."));
            return;
        }
        const QTextDocument::FindFlags flags =
            backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
        if (browser->find(words, flags)) {
            Say(QString());
            return;
        }
        // Each other page is searched as it is shown, its words joined over
        // the lines and markup of its source; only the page that holds them
        // is opened, so a search that finds nothing leaves the window and its
        // Back as they were.
        const QStringList pages = Pages();
        const qsizetype here = std::max<qsizetype>(0, pages.indexOf(browser->source().fileName()));
        const qsizetype n = pages.size();
        for (qsizetype step = 1; step <= n; ++step) {
            const QString& page = pages[((here + (backward ? -step : step)) % n + n) % n];
            QFile file(QDir(folder).absoluteFilePath(page));
            if (!file.open(QIODevice::ReadOnly)) continue;
            QTextDocument shown;
            shown.setMarkdown(QString::fromUtf8(file.readAll()));
            Dress(&shown, QDir(folder));
            if (shown.find(words, backward ? shown.characterCount() : 0, flags).isNull()) continue;
            if (step < n) Open(page);
            QTextCursor start(browser->document());
            if (backward) start.movePosition(QTextCursor::End);
            browser->setTextCursor(start);
            if (browser->find(words, flags)) {
                Say(QStringLiteral("Found on the page \"%1\".").arg(browser->accessibleName()));
                return;
            }
        }
        // Said on the line under the page, which takes the keyboard so that a
        // reader hears it; Ctrl+F goes back to the field.
        Say(QStringLiteral("\"%1\" is on no page of the manual.").arg(words));
        said->setFocus(Qt::OtherFocusReason);
    }
};

void ManualBrowser::doSetSource(const QUrl& url, QTextDocument::ResourceType type)
{
    // A link out of the manual goes to the desktop's web browser; the window
    // stays on its page.
    if (!url.scheme().isEmpty() && !url.isLocalFile()) {
        const bool opened = QDesktopServices::openUrl(url);
        owner->Say(opened ? QStringLiteral("%1 is opened in the web browser.").arg(url.toString())
                          : QStringLiteral("%1 lies outside the manual, and no web browser opened it.")
                                .arg(url.toString()));
        return;
    }
    const QString path = url.toLocalFile();
    if (!QFileInfo(path).isFile()) {
        owner->Say(QStringLiteral("The page %1 is not among the installed pages of the manual.")
                       .arg(QDir(owner->folder).relativeFilePath(path)));
        return;
    }
    if (type == QTextDocument::UnknownResource && path.endsWith(QStringLiteral(".md")))
        type = QTextDocument::MarkdownResource;
    owner->Say(QString());
    QTextBrowser::doSetSource(url, type);
}

QPointer<ManualWindow> manual;

// The manual is a window to a reader, as the editor's other windows are.
QAccessibleInterface* ManualFace(const QString&, QObject* object)
{
    if (auto* window = dynamic_cast<ManualWindow*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

void CopyReason(const QString& words, char* reason, int reasonSize)
{
    if (!reason || reasonSize <= 0) return;
    const QByteArray bytes = words.toUtf8();
    const int n = std::min<int>(int(bytes.size()), reasonSize - 1);
    std::memcpy(reason, bytes.constData(), size_t(n));
    reason[n] = 0;
}

} // namespace

bool NQP_ShowManual(const char* folderUtf8, const char* page, char* reason, int reasonSize)
{
    const QString folder = QString::fromUtf8(folderUtf8 ? folderUtf8 : "");
    QString name = QString::fromUtf8(page ? page : "README.md");
    const QString file = QDir(folder).absoluteFilePath(name.left(name.indexOf(u'#')));
    QFile readable(file);
    if (!readable.open(QIODevice::ReadOnly)) {
        CopyReason(QStringLiteral("%1: %2").arg(file, readable.errorString()), reason, reasonSize);
        return false;
    }
    if (!manual) {
        static const bool faced = (QAccessible::installFactory(ManualFace), true);
        (void)faced;
        manual = new ManualWindow;
    }
    // The window with the keyboard, unless the manual is: a key in a dialog
    // or in any window of the editor opens the manual, which gives it back.
    if (QWidget* had = QApplication::activeWindow(); had && had != manual) manual->keyboardWas = had;
    // Asked for from a modal dialog, the manual is modal over it, else it
    // would take no key.
    QWindow* modal = QGuiApplication::modalWindow();
    const Qt::WindowModality modality =
        modal && modal != manual->windowHandle() ? Qt::ApplicationModal : Qt::NonModal;
    if (manual->windowModality() != modality) {
        manual->hide();
        manual->setWindowModality(modality);
    }
    manual->folder = folder;
    manual->Open(name);
    manual->show();
    manual->raise();
    manual->activateWindow();
    manual->browser->setFocus(Qt::OtherFocusReason);
    return true;
}

bool NQP_ManualShown()
{
    return manual && manual->isVisible();
}

void NQP_HideManual()
{
    if (manual) manual->hide();
}
