// The image file dialogs, driven like a person would from the keyboard and
// the mouse while the modal dialog runs on its own thread; and the plain
// functions under them, as tables.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "files/file_dialog.h"
#include "frame/frame.h"
#include "support/headless.h"

namespace fs = std::filesystem;
using namespace plat;
using testing_support::waitUntil;

TEST(FileDialogParts, NaturalOrder) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    for (const Case& c : std::vector<Case>{{"img2", "img10", true},
                                           {"img10", "img2", false},
                                           {"IMG1", "img2", true},  // letters without case
                                           {"a", "B", true},
                                           {"img02", "img2", true},  // equal value: bytes decide
                                           {"img2", "img02", false},
                                           {"x9y", "x10", true},
                                           {"abc", "abcd", true},
                                           {"", "a", true},
                                           {"a", "a", false},
                                           {"99999999999999999999", "100000000000000000000", true}})
        EXPECT_EQ(filedlg::naturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(FileDialogParts, PatternsWithoutCase) {
    struct Case {
        const char* name;
        const char* patterns;
        bool match;
    };
    for (const Case& c :
         std::vector<Case>{{"a.jpg", "*.JPG;*.JPEG;*.JPE", true},
                           {"A.JPEG", "*.JPG;*.JPEG;*.JPE", true},
                           {"a.jpgx", "*.JPG;*.JPEG;*.JPE", false},
                           {"clip.avi", "*.AVI ", true},  // the blank after the pattern
                           {"noext", "*.*", true},
                           {"a.png", "*.BMP;*.RLE;*.DIB", false},
                           {"photo1.png", "photo?.png", true},
                           {"x.tiff", " *.TIF ; *.TIFF ", true},
                           {"x.png", "", false}})
        EXPECT_EQ(filedlg::matchesPatterns(c.name, c.patterns), c.match)
            << c.name << " " << c.patterns;
}

TEST(FileDialogParts, NormalPaths) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : std::vector<Case>{{"/a/b/../c", "/a/c"},
                                           {"/a/./b/", "/a/b/"},
                                           {"/../x", "/x"},
                                           {"//a//b", "/a/b"},
                                           {"/", "/"},
                                           {"a/../../b", "../b"}})
        EXPECT_EQ(filedlg::normalPath(c.in), c.out) << c.in;
}

namespace {

void writeFile(const fs::path& p, const std::string& content = "x") {
    std::ofstream(p, std::ios::binary) << content;
}

std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class FileDialogTest : public testing_support::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        root_ = fs::path(::testing::TempDir()) / ("filedlg_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "sub");
        fs::create_directories(root_ / "out");
        writeFile(root_ / "sub" / "pic.png");
        writeFile(root_ / "sub" / "Photo.JPG");
        writeFile(root_ / "clip.avi");
        writeFile(root_ / ".hidden.avi");
        // A link to itself: listing the folder must not loop.
        fs::create_symlink("loop", root_ / "loop");
        frame().startDirectory = root_.string() + "/";
        frame().loadDirectory.clear();
        frame().saveDirectory.clear();
        ResetImageFileDialogs();
    }
    void TearDown() override {
        if (thread_.joinable()) {
            // A test that failed half-way: close the dialog so the thread ends.
            if (const Window d = findWindow(filedlg::kDialogClass)) postMessage(d, Msg::Close);
            thread_.join();
        }
        fs::remove_all(root_);
        HeadlessTest::TearDown();
    }

    std::string dir(const std::string& rel = "") const { return root_.string() + "/" + rel; }

    // Opens a dialog on its own thread; returns it once it has the keyboard.
    Window open(bool save) {
        done_ = false;
        std::memset(buf_, 0, sizeof buf_);
        std::strcpy(buf_, "untouched");
        thread_ = std::thread([this, save] {
            rc_ = save ? SaveImageFileDialog(buf_) : OpenImageFileDialog(buf_);
            endThread();
            done_ = true;
        });
        Window d;
        EXPECT_TRUE(waitUntil([&] {
            d = findWindow(filedlg::kDialogClass);
            return d.id != 0 && topLevelOf(focusWindow()) == d;
        }));
        EXPECT_TRUE(headless::settle());
        return d;
    }
    // Waits for the dialog to end; its result.
    int finish() {
        EXPECT_TRUE(waitUntil([&] { return done_.load(); }, 20000));
        if (thread_.joinable()) thread_.join();
        return rc_;
    }
    static std::string text(Window d, int id) { return windowText(childById(d, id)); }
    static void keys(std::initializer_list<int> codes, input::Modifiers m = {}) {
        for (int k : codes) headless::key(k, m);
        ASSERT_TRUE(headless::settle());
    }
    static void typeLine(const std::string& s) {
        headless::type(s);
        headless::key(key::Return);
        ASSERT_TRUE(headless::settle());
    }
    // Clicks the middle of a control.
    static void clickControl(Window d, int id) {
        const Window c = childById(d, id);
        const Rect r = clientRect(c);
        headless::click(clientToScreen(c, {r.width() / 2, r.height() / 2}));
        ASSERT_TRUE(headless::settle());
    }

    fs::path root_;
    std::thread thread_;
    std::atomic<bool> done_{false};
    int rc_ = -1;
    char buf_[kFileDialogPathMax];
};

input::Modifiers shift() {
    input::Modifiers m;
    m.shift = true;
    return m;
}

}  // namespace

TEST_F(FileDialogTest, FirstUseOpensInTheStartFolder) {
    struct Case {
        bool save;
        const char* title;
        const char* name;
        const char* filter;
    };
    for (const Case& c :
         std::vector<Case>{{false, "Load image file", "*.AVI", "AVI (*.AVI )"},
                           {true, "Save as", "noname", "BMP (*.BMP;*.RLE;*.DIB)"}}) {
        const Window d = open(c.save);
        EXPECT_EQ(windowText(d), c.title);
        EXPECT_EQ(text(d, filedlg::kNameId), c.name);
        EXPECT_EQ(text(d, filedlg::kFilterId), c.filter);
        EXPECT_EQ(text(d, filedlg::kFolderLineId), dir());
        EXPECT_EQ(text(d, filedlg::kReasonId), "");
        headless::screenshot(::testing::TempDir() +
                             (c.save ? "save_dialog.png" : "load_dialog.png"));
        keys({key::Escape});
        EXPECT_EQ(finish(), 1);
        EXPECT_STREQ(buf_, "untouched");
    }
}

TEST_F(FileDialogTest, ChoiceIsRememberedLoadAndSaveApart) {
    // Load: into "sub", filter to PNG (9 -> 1 -> ... -> 5), choose pic.png.
    Window d = open(false);
    typeLine("sub");
    EXPECT_EQ(text(d, filedlg::kFolderLineId), dir("sub/"));
    keys({key::Tab});
    keys({key::Down, key::Down, key::Down, key::Down, key::Down});
    EXPECT_EQ(text(d, filedlg::kFilterId), "PNG (*.PNG)");
    EXPECT_EQ(text(d, filedlg::kNameId), "*.PNG");
    keys({key::Tab}, shift());
    typeLine("pic.png");
    ASSERT_EQ(finish(), 0);
    EXPECT_EQ(std::string(buf_), dir("sub/pic.png"));
    EXPECT_EQ(LoadFilterIndex(), 5);
    EXPECT_EQ(SaveFilterIndex(), 2);

    // Save still starts where it did; choose out/x.bmp there.
    d = open(true);
    EXPECT_EQ(text(d, filedlg::kFolderLineId), dir());
    EXPECT_EQ(text(d, filedlg::kFilterId), "BMP (*.BMP;*.RLE;*.DIB)");
    typeLine("out/x.bmp");
    ASSERT_EQ(finish(), 0);
    EXPECT_EQ(std::string(buf_), dir("out/x.bmp"));

    struct Case {
        bool save;
        std::string folder, name, filter;
    };
    for (const Case& c :
         std::vector<Case>{{false, dir("sub/"), "*.PNG", "PNG (*.PNG)"},
                           {true, dir("out/"), "noname", "BMP (*.BMP;*.RLE;*.DIB)"}}) {
        d = open(c.save);
        EXPECT_EQ(text(d, filedlg::kFolderLineId), c.folder);
        EXPECT_EQ(text(d, filedlg::kNameId), c.name);
        EXPECT_EQ(text(d, filedlg::kFilterId), c.filter);
        keys({key::Escape});
        EXPECT_EQ(finish(), 1);
    }
}

TEST_F(FileDialogTest, TypedNames) {
    struct Case {
        std::string typed;
        std::string chosen;  // empty: the dialog stays open
        std::string folder;  // then: the folder it shows
        std::string name;    // ... and the name field
    };
    const std::vector<Case> cases = {
        {dir("sub/pic.png"), dir("sub/pic.png"), "", ""},        // a full path
        {"sub/../sub/Photo.JPG", dir("sub/Photo.JPG"), "", ""},  // a relative one
        {"sub", "", dir("sub/"), "*.AVI"},                       // a folder opens
        {dir("out"), "", dir("out/"), "*.AVI"},                  // a full folder path
        {"sub/*.jpg", "", dir("sub/"), "*.jpg"},                 // a pattern filters there
        {"nothing.png", "", dir(), "nothing.png"},               // Load: must exist
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const Window d = open(false);
        typeLine(c.typed);
        if (!c.chosen.empty()) {
            ASSERT_EQ(finish(), 0);
            EXPECT_EQ(std::string(buf_), c.chosen);
            ResetImageFileDialogs();
            continue;
        }
        EXPECT_EQ(text(d, filedlg::kFolderLineId), c.folder);
        EXPECT_EQ(text(d, filedlg::kNameId), c.name);
        if (c.typed == "nothing.png") {
            EXPECT_NE(text(d, filedlg::kReasonId).find("does not exist"), std::string::npos);
        }
        keys({key::Escape});
        EXPECT_EQ(finish(), 1);
    }
}

TEST_F(FileDialogTest, ListOrderAndPatternsAsPeopleExpect) {
    for (const char* n : {"img10.png", "img2.png", "IMG1.PNG", "notes.txt", "b.Png"})
        writeFile(root_ / "sub" / n);
    writeFile(root_ / "sub" / ".hidden.png");
    fs::create_directories(root_ / "sub" / "zeta");
    fs::create_directory_symlink(".", root_ / "sub" / "cyc");  // a link back: listed, not walked
    const Window d = open(false);
    typeLine("sub/*.png");
    // To the list (Shift+Tab from the name field); the first row is "..",
    // then the folders, then the files that match in natural order.
    keys({key::Tab}, shift());
    keys({key::Home, key::Down, key::Down, key::Down});
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        seen.push_back(text(d, filedlg::kNameId));
        keys({key::Down});
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"b.Png", "IMG1.PNG", "img2.png", "img10.png", "pic.png"}));
    // Type-ahead: "im" goes to the first name starting so.
    headless::type("im");
    ASSERT_TRUE(headless::settle());
    EXPECT_EQ(text(d, filedlg::kNameId), "IMG1.PNG");
    // Enter on the folder row opens it; Backspace goes back up.
    keys({key::Home, key::Down, key::Down, key::Return});
    EXPECT_EQ(text(d, filedlg::kFolderLineId), dir("sub/zeta/"));
    keys({key::Back});
    keys({key::Home, key::Down, key::Return});
    EXPECT_EQ(text(d, filedlg::kFolderLineId), dir("sub/cyc/"));
    keys({key::Back});
    EXPECT_EQ(text(d, filedlg::kFolderLineId), dir("sub/"));
    clickControl(d, filedlg::kUpId);
    EXPECT_EQ(text(d, filedlg::kFolderLineId), dir());
    keys({key::Escape});
    EXPECT_EQ(finish(), 1);
}

TEST_F(FileDialogTest, DownFromTheNameGoesIntoTheList) {
    // Rows here: "..", out/, sub/, clip.avi.
    Window d = open(false);
    Window list = childById(d, filedlg::kListId), name = childById(d, filedlg::kNameId);
    keys({key::Up});  // no row above the name: the keyboard stays
    EXPECT_EQ(focusWindow(), name);
    EXPECT_EQ(text(d, filedlg::kNameId), "*.AVI");
    // Nothing selected: Down takes the first row, so two more reach sub/.
    keys({key::Down});
    EXPECT_EQ(focusWindow(), list);
    keys({key::Down, key::Down, key::Return});
    EXPECT_EQ(text(d, filedlg::kFolderLineId), dir("sub/"));
    keys({key::Escape});
    EXPECT_EQ(finish(), 1);

    // A row already selected stays so, and a name typed since is kept.
    d = open(false);
    list = childById(d, filedlg::kListId), name = childById(d, filedlg::kNameId);
    keys({key::Tab}, shift());
    keys({key::End});
    keys({key::Tab});
    ASSERT_EQ(focusWindow(), name);
    headless::type("typed");
    keys({key::Down});
    EXPECT_EQ(focusWindow(), list);
    EXPECT_EQ(text(d, filedlg::kNameId), "typed");
    keys({key::Return});
    ASSERT_EQ(finish(), 0);
    EXPECT_EQ(std::string(buf_), dir("clip.avi"));
}

TEST_F(FileDialogTest, TypedPatternShowsOnTheFilterUntilOneIsChosen) {
    // How the typed pattern gives way: a filter from the menu, a step with
    // Down on the filter (back to the filter in force before), or not at
    // all: a file chosen under it leaves the remembered filter as it was.
    enum class Then { Menu, Arrow, Choose };
    struct Case {
        Then then;
        const char* filter;
        const char* name;
        const char* lastRow;  // the list's last row then: what the filter lets in
    };
    writeFile(root_ / "shot.bmp");
    for (const Case& c :
         std::vector<Case>{{Then::Menu, "BMP (*.BMP;*.RLE;*.DIB)", "*.BMP;*.RLE;*.DIB", "shot.bmp"},
                           {Then::Arrow, "AVI (*.AVI )", "*.AVI", "clip.avi"},
                           {Then::Choose, "", "", ""}}) {
        SCOPED_TRACE(c.filter);
        Window d = open(false);
        typeLine("sub/*.jpg");
        EXPECT_EQ(text(d, filedlg::kFilterId), "*.jpg");
        EXPECT_EQ(text(d, filedlg::kNameId), "*.jpg");
        // Another folder keeps it in force.
        typeLine("..");
        EXPECT_EQ(text(d, filedlg::kFolderLineId), dir());
        EXPECT_EQ(text(d, filedlg::kFilterId), "*.jpg");
        EXPECT_EQ(text(d, filedlg::kNameId), "*.jpg");
        switch (c.then) {
            case Then::Menu:
                clickControl(d, filedlg::kFilterId);
                ASSERT_TRUE(waitUntil([] { return !openMenuWindows().empty(); }));
                keys({key::Down, key::Down, key::Return});
                ASSERT_TRUE(waitUntil([] { return openMenuWindows().empty(); }));
                ASSERT_TRUE(headless::settle());
                break;
            case Then::Arrow:
                keys({key::Tab, key::Down});
                break;
            case Then::Choose:
                typeLine("sub/Photo.JPG");
                ASSERT_EQ(finish(), 0);
                EXPECT_EQ(std::string(buf_), dir("sub/Photo.JPG"));
                EXPECT_EQ(LoadFilterIndex(), 9);
                // The next time starts with the remembered filter, not the pattern.
                d = open(false);
                EXPECT_EQ(text(d, filedlg::kFilterId), "AVI (*.AVI )");
                EXPECT_EQ(text(d, filedlg::kNameId), "*.AVI");
                keys({key::Escape});
                EXPECT_EQ(finish(), 1);
                ResetImageFileDialogs();
                continue;
        }
        EXPECT_EQ(text(d, filedlg::kFilterId), c.filter);
        EXPECT_EQ(text(d, filedlg::kNameId), c.name);
        // From the filter back to the list: its last row is a file of the filter.
        keys({key::Tab, key::Tab}, shift());
        keys({key::End});
        EXPECT_EQ(text(d, filedlg::kNameId), c.lastRow);
        keys({key::Escape});
        EXPECT_EQ(finish(), 1);
        EXPECT_EQ(LoadFilterIndex(), 9);
    }
    // A pattern longer than the button shows its end.
    const Window d = open(false);
    typeLine(std::string(200, 'x') + "*.png");
    const std::string shownFilter = text(d, filedlg::kFilterId);
    EXPECT_EQ(shownFilter.rfind("\u2026", 0), 0u) << shownFilter;
    EXPECT_EQ(shownFilter.substr(shownFilter.size() - 10), "xxxxx*.png");
    keys({key::Escape});
    EXPECT_EQ(finish(), 1);
}

TEST_F(FileDialogTest, CancelLeavesEverything) {
    enum class How { Escape, CancelButton, CloseBox };
    for (How how : {How::Escape, How::CancelButton, How::CloseBox}) {
        const Window d = open(false);
        typeLine("sub");
        keys({key::Tab, key::Down});  // another filter
        switch (how) {
            case How::Escape:
                keys({key::Escape});
                break;
            case How::CancelButton:
                clickControl(d, kIdCancel);
                break;
            case How::CloseBox:
                postMessage(d, Msg::Close);
                break;
        }
        EXPECT_EQ(finish(), 1);
        EXPECT_STREQ(buf_, "untouched");
        EXPECT_EQ(LoadFilterIndex(), 9);
        EXPECT_EQ(frame().loadDirectory, dir());
    }
}

TEST_F(FileDialogTest, OverwriteIsAsked) {
    writeFile(root_ / "old.bmp", "old");
    struct Case {
        int answer;
        int rc;
    };
    for (const Case& c : std::vector<Case>{{key::Escape, 1}, {key::Right, 1}, {key::Return, 0}}) {
        const Window d = open(true);
        typeLine("old.bmp");
        ASSERT_TRUE(waitUntil([] {
            const Window box = findWindow("plat_msgbox");
            return box.id != 0 && topLevelOf(focusWindow()) == box;
        }));
        headless::screenshot(::testing::TempDir() + "overwrite.png");
        if (c.answer == key::Right)
            keys({key::Right, key::Return});  // to No, and press it
        else
            keys({c.answer});
        if (c.rc == 1) {
            // Refused: still in the dialog, nothing chosen.
            EXPECT_EQ(findWindow("plat_msgbox").id, 0u);
            EXPECT_TRUE(isWindow(d));
            keys({key::Escape});
        }
        EXPECT_EQ(finish(), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(std::string(buf_), dir("old.bmp"));
        }
        EXPECT_EQ(readFile(root_ / "old.bmp"), "old");
    }
}

TEST(FileDialogParts, TheQuestionIsAboutTheFileThatWouldChange) {
    struct Case {
        const char* path;
        const char* target;
        const char* question;
    };
    for (const Case& c : std::vector<Case>{
             {"/d/photo.bmp", "/d/photo.bmp",
              "photo.bmp already exists.\nDo you want to replace it?"},
             {"/d/link.bmp", "/d/victim.txt", "link.bmp leads to victim.txt: replace victim.txt?"},
             {"/d/link.bmp", "/e/victim.txt",
              "link.bmp leads to /e/victim.txt: replace /e/victim.txt?"},
             {"/d/l\n.bmp", "/d/v\x1b.txt",
              "l\xEF\xBF\xBD.bmp leads to v\xEF\xBF\xBD.txt: replace "
              "v\xEF\xBF\xBD.txt?"},
         })
        EXPECT_EQ(filedlg::replaceQuestion(c.path, c.target), c.question) << c.path;
}

// A save chooses the name it will write, asks about that file (or the file
// a link leads to), and refuses a link it would not write through.
TEST_F(FileDialogTest, SaveChoosesTheNameWrittenAndMeetsLinks) {
    writeFile(root_ / "photo.bmp", "old");
    writeFile(root_ / "victim.txt", "secret");
    fs::create_symlink("victim.txt", root_ / "link.bmp");
    fs::create_symlink("missing.bmp", root_ / "dangling.bmp");
    fs::create_symlink("loop.bmp", root_ / "loop.bmp");
    // Leads into a folder whose path holds the dialog's folder's path.
    const fs::path deeper = fs::path("/tmp/x") / root_.relative_path() / "missing.bmp";
    fs::create_symlink(deeper, root_ / "far.bmp");
    struct Case {
        const char* typed;
        bool asked;
        const char* chosen;  // null: refused, the reason line says
        std::string reason;
    };
    for (const Case& c : std::vector<Case>{
             {"photo", true, "photo.bmp", ""},  // the name written, asked about
             {"new", false, "new.bmp", ""},
             {"x.PNG", false, "x.PNG", ""},
             {"link.bmp", true, "link.bmp", ""},  // asked about victim.txt
             {"dangling.bmp", false, nullptr,
              "dangling.bmp leads to missing.bmp, which does not exist: not written through"},
             {"dangling", false, nullptr, "dangling.bmp leads to missing.bmp"},
             {"loop.bmp", false, nullptr, "loop.bmp is a loop of symbolic links"},
             {"far.bmp", false, nullptr, "far.bmp leads to " + deeper.string()},
         }) {
        SCOPED_TRACE(c.typed);
        const Window d = open(true);
        typeLine(c.typed);
        if (c.asked) {
            ASSERT_TRUE(waitUntil([] {
                const Window box = findWindow("plat_msgbox");
                return box.id != 0 && topLevelOf(focusWindow()) == box;
            }));
            if (std::string(c.typed) == "link.bmp")
                headless::screenshot(::testing::TempDir() + "link_question.png");
            keys({key::Return});
        }
        if (c.chosen) {
            ASSERT_EQ(finish(), 0);
            EXPECT_EQ(std::string(buf_), dir(c.chosen));
        } else {
            EXPECT_TRUE(isWindow(d));
            if (std::string(c.typed) == "dangling.bmp")
                headless::screenshot(::testing::TempDir() + "dangling_refused.png");
            EXPECT_EQ(text(d, filedlg::kReasonId).rfind(c.reason, 0), 0u)
                << text(d, filedlg::kReasonId);
            keys({key::Escape});
            EXPECT_EQ(finish(), 1);
        }
        ResetImageFileDialogs();
    }
    EXPECT_FALSE(fs::exists(root_ / "missing.bmp"));
    EXPECT_EQ(readFile(root_ / "victim.txt"), "secret");
}

// The load dialog starts on its AVI filter; a folder of pictures then looks
// empty, and the line under the list says how many files the filter hides
// and that All Files shows them.
TEST_F(FileDialogTest, TheLoadFilterSaysWhatItHides) {
    fs::create_directories(root_ / "pics" / "inner");
    for (const char* n : {"a.png", "b.JPG", "c.bmp", "notes.txt", ".hidden.png", "inner/d.png"})
        writeFile(root_ / "pics" / n);
    fs::create_symlink("a.png", root_ / "pics" / "link.png");     // a file: counted
    fs::create_symlink("gone.png", root_ / "pics" / "gone.png");  // dangling: not a file
    fs::create_symlink("inner", root_ / "pics" / "dirlink");      // a folder: listed
    struct Case {
        std::vector<int> downs;  // Down presses on the filter, from AVI
        const char* filter;
        std::string line;
        int rows;  // "..", folders and files shown
    };
    for (const Case& c : std::vector<Case>{
             {{},
              "AVI (*.AVI )",
              "5 files here are not shown by this filter; All Files (*.*) shows them.",
              3},
             {{key::Down}, "All Files (*.*)", "", 9},
             {{key::Down, key::Down, key::Down, key::Down, key::Down},
              "PNG (*.PNG)",
              "3 files here are not shown by this filter; All Files (*.*) shows them.",
              6},  // the dangling gone.png is listed by its name
         }) {
        SCOPED_TRACE(c.filter);
        const Window d = open(false);
        typeLine("pics");
        if (!c.downs.empty()) {
            keys({key::Tab});
            for (int k : c.downs) keys({k});
        }
        EXPECT_EQ(text(d, filedlg::kFilterId), c.filter);
        EXPECT_EQ(text(d, filedlg::kReasonId), c.line);
        EXPECT_EQ(listBoxCount(childById(d, filedlg::kListId)), c.rows);
        if (c.downs.empty()) headless::screenshot(::testing::TempDir() + "load_hidden_line.png");
        keys({key::Escape});
        EXPECT_EQ(finish(), 1);
    }
    EXPECT_EQ(filedlg::hiddenFilesLine(0), "");
    EXPECT_EQ(filedlg::hiddenFilesLine(1),
              "1 file here is not shown by this filter; All Files (*.*) shows it.");
    std::vector<filedlg::Entry> entries;
    size_t hidden = 99;
    ASSERT_EQ(filedlg::listFolder(dir("pics"), "*.*", entries, &hidden), 0);
    EXPECT_EQ(hidden, 0u);
}

TEST_F(FileDialogTest, NamesWithAnyBytesAreChosenExactly) {
    const std::string odd = std::string("bad\xff\n") + std::string(300, 'n').substr(0, 0) + ".avi";
    fs::create_directories(root_ / "odd");
    writeFile(root_ / "odd" / odd);
    writeFile(root_ / "odd" / (std::string(250, 'L') + ".avi"));  // long names show cut
    enum class Via { ListEnter, NameField };
    for (Via via : {Via::ListEnter, Via::NameField}) {
        const Window d = open(false);
        typeLine("odd");
        keys({key::Tab}, shift());
        keys({key::Home, key::Down});
        EXPECT_EQ(text(d, filedlg::kNameId), "bad\xEF\xBF\xBD\xEF\xBF\xBD.avi");
        if (via == Via::NameField) keys({key::Tab});
        keys({key::Return});
        ASSERT_EQ(finish(), 0);
        EXPECT_EQ(std::string(buf_), dir("odd/" + odd));
        ResetImageFileDialogs();
    }
}

TEST_F(FileDialogTest, ProblemsAreSaidAndTheDialogStaysUsable) {
    // A remembered folder that has gone, a path too long for the caller.
    frame().loadDirectory = dir("gone/");
    Window d = open(false);
    EXPECT_NE(text(d, filedlg::kReasonId).find("Cannot open"), std::string::npos);
    typeLine(dir("sub"));
    EXPECT_EQ(text(d, filedlg::kFolderLineId), dir("sub/"));
    // The reason has gone; the line tells of the pictures the AVI filter hides.
    EXPECT_EQ(text(d, filedlg::kReasonId), filedlg::hiddenFilesLine(2));
    typeLine("loop");  // the looping link: said, not followed
    EXPECT_EQ(text(d, filedlg::kFolderLineId), dir("sub/"));
    keys({key::Escape});
    EXPECT_EQ(finish(), 1);

    std::string deep = dir();
    while (deep.size() < 240) {
        deep += std::string(40, 'd') + "/";
        fs::create_directories(deep);
    }
    frame().saveDirectory = deep;
    d = open(true);
    // The deep folder shows its end.
    const std::string line = text(d, filedlg::kFolderLineId);
    EXPECT_EQ(line.rfind("\u2026", 0), 0u) << line;
    EXPECT_EQ(deep.substr(deep.size() - 20), line.substr(line.size() - 20));
    typeLine(std::string(30, 'n') + ".bmp");
    EXPECT_NE(text(d, filedlg::kReasonId).find("bytes long"), std::string::npos);
    EXPECT_TRUE(isWindow(d));
    keys({key::Escape});
    EXPECT_EQ(finish(), 1);
    EXPECT_STREQ(buf_, "untouched");
}

TEST_F(FileDialogTest, FilterFromItsMenu) {
    struct Case {
        std::vector<int> keys;
        const char* filter;
        const char* name;
    };
    for (const Case& c : std::vector<Case>{{{key::Escape}, "AVI (*.AVI )", "*.AVI"},
                                           {{key::Down, key::Down, key::Return},
                                            "BMP (*.BMP;*.RLE;*.DIB)",
                                            "*.BMP;*.RLE;*.DIB"}}) {
        const Window d = open(false);
        clickControl(d, filedlg::kFilterId);
        ASSERT_TRUE(waitUntil([] { return !openMenuWindows().empty(); }));
        for (int k : c.keys) keys({k});
        ASSERT_TRUE(waitUntil([] { return openMenuWindows().empty(); }));
        ASSERT_TRUE(headless::settle());
        EXPECT_EQ(text(d, filedlg::kFilterId), c.filter);
        EXPECT_EQ(text(d, filedlg::kNameId), c.name);
        keys({key::Escape});
        EXPECT_EQ(finish(), 1);
        EXPECT_EQ(LoadFilterIndex(), 9);  // only a choice keeps it
    }
}

namespace {
std::atomic<int> g_behindPaints{0};
LResult behindProc(Window w, Msg m, WParam wp, LParam lp) {
    if (m == Msg::Paint) {
        PaintContext pc = beginPaint(w);
        endPaint(w, pc);
        ++g_behindPaints;
        return 0;
    }
    return defaultWindowProc(w, m, wp, lp);
}
}  // namespace

TEST_F(FileDialogTest, TheCallersWindowsKeepPainting) {
    std::atomic<uint32_t> behind{0};
    done_ = false;
    thread_ = std::thread([this, &behind] {
        behind = testing_support::makeWindow("behind", Rect::xywh(10, 10, 200, 150),
                                             kVisible | kCaption, behindProc)
                     .id;
        rc_ = OpenImageFileDialog(buf_);
        endThread();
        done_ = true;
    });
    ASSERT_TRUE(waitUntil([] {
        const Window d = findWindow(filedlg::kDialogClass);
        return d.id != 0 && topLevelOf(focusWindow()) == d;
    }));
    ASSERT_TRUE(headless::settle());
    const int before = g_behindPaints;
    invalidate(Window{behind});
    ASSERT_TRUE(headless::settle());
    EXPECT_GT(g_behindPaints, before);
    keys({key::Escape});
    EXPECT_EQ(finish(), 1);
}
