// SPDX-License-Identifier: MIT
// Keeping what the window shows: the frame saved as PNG or CSV and copied to
// the clipboard, the console saved as text, and the tool tip that names the
// sample under the pointer. The frames come from a device played on a pty.

#include "SavedFiles.h"
#include "app/ExportActions.h"
#include "protocol/DeviceProtocol.h"
#include "support/FileSizeLimit.h"
#include "support/Scratch.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"
#include "support/WireRecord.h"
#include "view/PexaView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// Every value differs (7 is odd, so n -> 7n + 3 runs through all bytes once)
// and none equals its index: a picture of indices would not pass for it.
Bytes distinctFrame()
{
    Bytes frame(protocol::kFrameSize);
    // The cast keeps the low byte: sample 15 gives 108, and sample 240 gives 1683, which is 147
    // modulo 256.
    for (std::size_t n = 0; n < frame.size(); ++n)
        frame[n] = static_cast<std::uint8_t>(7 * n + 3);
    return frame;
}

// The sample the operator sees at picture position x (from the left) and
// line y (from the top): sample n is column n / 16, row n mod 16, row 0 at
// the bottom, and each flip mirrors one axis.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a picture position is (x, y)
int sampleSeenAt(int x, int y, bool flipX, bool flipY)
{
    // For the top left corner, x = 0 and y = 0, this gives column 0 and row 15, so sample 15. With
    // flipX the column becomes 15 and the sample 16 * 15 + 15 = 255.
    const int column = flipX ? 15 - x : x;
    const int row = flipY ? y : 15 - y;
    return 16 * column + row;
}

// Joins a scripted device, a window and a scratch folder. Tests change frame, target or
// cancelDialog and then trigger an action; the window's file dialog is replaced by a function that
// reads those members at the time of the call.
class ExportTest : public ::testing::Test
{
protected:
    ExportTest()
        : device([this](std::uint8_t request) {
              // The reply is copied from frame before the lock is released, so a test that changes
              // the frame can't tear one that is being sent.
              const std::lock_guard lock(frameMutex);
              return request == protocol::kFrameRequest ? frame : Bytes{0};
          })
    {
    }
    // This body runs before any member is destroyed, so folder still refers to the path inside
    // scratch.
    ~ExportTest() override { std::filesystem::remove_all(folder); }

    void pollOnce()
    {
        window.setDevicePath(QString::fromStdString(device.path()));
        window.click("pollOnceButton");
        // Later checks index the frame up to its last sample, so a short or missing frame is
        // reported here first.
        ASSERT_EQ(view().lastFrame().size(), protocol::kFrameSize);
    }

    // Shortcuts go only to the active window.
    void activate()
    {
        window.window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window()));
    }

    // Sets the state instead of clicking, so the result doesn't depend on how the buttons stood
    // before.
    void setFlips(bool x, bool y)
    {
        window.widget<QAbstractButton>("butFlipx")->setChecked(x);
        window.widget<QAbstractButton>("butFlipy")->setChecked(y);
    }

    PexaView& view() { return *window.widget<PexaView>("myView"); }
    QAction& action(const char* name) { return *window.widget<QAction>(name); }

    // Before the device that sends it; the device's thread reads it.
    std::mutex frameMutex;
    Bytes frame = distinctFrame();
    ScriptedDevice device;
    const ScratchFolder scratch;
    // A reference into scratch, which therefore has to be declared before it; target in turn is
    // built from folder.
    const std::filesystem::path& folder = scratch.path();
    std::filesystem::path target = folder / "frame.png";
    std::vector<QString> asked; // titles of the file dialogs that would have opened
    bool cancelDialog = false;  // the operator cancels the dialog
    // Declared last, so it is destroyed first, while the device and the members its dialog
    // function uses are still there. An empty name returned from that function means the dialog
    // was cancelled.
    TestWindow window{kQuickReadTimeout,
                      [this](const QString& title, const QString&, const QString&) {
                          asked.push_back(title);
                          return cancelDialog ? QString() : QString::fromStdString(target.string());
                      }};
};

struct FlipCase
{
    const char* name;
    bool flipX;
    bool flipY;
    int topLeft; // the samples in two corners of the picture, by hand
    int bottomRight;
};

// Unflipped, the top left is column 0, row 15, so sample 15, and the bottom right is column 15,
// row 0, so sample 240. A flip in x swaps the columns, giving 255 and 0; a flip in y swaps the
// rows, giving 0 and 255.
const auto kFlipCases = ::testing::Values(
    FlipCase{"unflipped", false, false, 15, 240}, FlipCase{"flipX", true, false, 255, 0},
    FlipCase{"flipY", false, true, 0, 255}, FlipCase{"flipXY", true, true, 240, 15});

auto flipCaseName = [](const auto& info) { return std::string(info.param.name); };

class FrameFileTest : public ExportTest, public ::testing::WithParamInterface<FlipCase>
{
};

TEST_P(FrameFileTest, SavesTheFrameAsShownAsA16By16GreyPng)
{
    const FlipCase& flips = GetParam();
    // The poll comes first because saving is disabled until a whole frame is there. The flips are
    // set after it, so the file has to follow the view as it stands at the time of saving.
    pollOnce();
    setFlips(flips.flipX, flips.flipY);
    activate();
    QTest::keyClick(&window.window(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(asked, std::vector<QString>{"Save frame"});

    QImageReader reader(QString::fromStdString(target.string()));
    EXPECT_EQ(reader.format(), "png");
    const QImage saved = reader.read();
    ASSERT_EQ(saved.size(), QSize(16, 16));
    EXPECT_EQ(saved.format(), QImage::Format_Grayscale8);
    // These two corners are checked against numbers worked out by hand, so a mistake in
    // sampleSeenAt can't hide in the loop below, which relies on it.
    EXPECT_EQ(saved.pixelColor(0, 0).red(), frame[flips.topLeft]);
    EXPECT_EQ(saved.pixelColor(15, 15).red(), frame[flips.bottomRight]);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QColor pixel = saved.pixelColor(x, y);
            const int expected = frame[sampleSeenAt(x, y, flips.flipX, flips.flipY)];
            ASSERT_EQ(pixel, QColor(expected, expected, expected)) << "(" << x << ", " << y << ")";
        }
    }
}

TEST_P(FrameFileTest, SavesTheFrameAsShownAsCsvWhenTheNameSaysSo)
{
    const FlipCase& flips = GetParam();
    target = folder / "frame.csv";
    // A value has at most three digits and one separator, so the CSV is at most 256 * 4 = 1024
    // bytes.
    writeFile(target, QByteArray(4096, 'x')); // longer than the CSV: nothing of it may stay
    pollOnce();
    setFlips(flips.flipX, flips.flipY);
    action("actionSaveFrame").trigger();

    QByteArray expected;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            expected += QByteArray::number(frame[sampleSeenAt(x, y, flips.flipX, flips.flipY)]);
            // Each line of the picture ends in a line feed and no comma, the last line too.
            expected += x < 15 ? "," : "\n";
        }
    }
    const QByteArray saved = contentsOf(target);
    EXPECT_EQ(saved, expected);
    // The first and the last field are compared with the hand-made corners, as for the PNG. The
    // last field is cut out together with its line feed.
    EXPECT_EQ(saved.left(saved.indexOf(',')), QByteArray::number(frame[flips.topLeft]));
    EXPECT_EQ(saved.mid(saved.lastIndexOf(',') + 1),
              QByteArray::number(frame[flips.bottomRight]) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Flips, FrameFileTest, kFlipCases, flipCaseName);

TEST_F(ExportTest, CsvStartsWithTheTopRowAsShown)
{
    // The suffix in capitals has to choose CSV as well. The expected row follows from 7n + 3:
    // sample 15 gives 108, 31 gives 220 and 47 gives 332 - 256 = 76.
    target = folder / "frame.CSV";
    pollOnce();
    action("actionSaveFrame").trigger();
    // The top row is row 15: samples 15, 31, ..., 255.
    EXPECT_TRUE(contentsOf(target).startsWith(
        "108,220,76,188,44,156,12,124,236,92,204,60,172,28,140,252\n"));
}

TEST_F(ExportTest, FrameActionsWaitForTheFirstWholeFrame)
{
    EXPECT_FALSE(action("actionSaveFrame").isEnabled());
    EXPECT_FALSE(action("actionCopyFrame").isEnabled());
    EXPECT_TRUE(action("actionSaveConsole").isEnabled());
    // The window has to be active, or the shortcut would do nothing for that reason alone and the
    // check would not show that the disabled action held it back.
    activate();
    QTest::keyClick(&window.window(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(asked.empty());

    pollOnce();
    EXPECT_TRUE(action("actionSaveFrame").isEnabled());
    EXPECT_TRUE(action("actionCopyFrame").isEnabled());
}

TEST_F(ExportTest, CtrlCCopiesTheFrameAsShownEnlargedOnlyWhileTheViewHasFocus)
{
    pollOnce();
    // With one flip on, a copy of the frame in its unflipped order would not pass.
    setFlips(true, false);
    activate();

    // In the console Ctrl+C copies its selected text, as ever.
    auto* console = window.widget<QPlainTextEdit>("outputTextView");
    console->setFocus();
    console->selectAll();
    QTest::keyClick(console, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copiedText = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copiedText, nullptr);
    EXPECT_FALSE(copiedText->hasImage());
    // The console text is written with carriage returns, but its copied lines end in line feeds.
    EXPECT_EQ(copiedText->text(), "attempting to open port\nport opened\n");

    // Nor does any other control take it for the frame.
    auto* flipButton = window.widget<QAbstractButton>("butFlipx");
    flipButton->setFocus();
    QTest::keyClick(flipButton, Qt::Key_C, Qt::ControlModifier);
    // The clipboard still holds the console's text at this point, so an image here could only come
    // from the key press on the button.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasImage());

    // The click is what gives the view the focus, and with it the shortcut.
    QTest::mouseClick(&view(), Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_TRUE(view().hasFocus());
    QTest::keyClick(&view(), Qt::Key_C, Qt::ControlModifier);
    // The clipboard may hand the image back in another pixel format, so it is converted before the
    // grey values are compared.
    const QImage copied =
        QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(copied.size(), QSize(224, 224));
    for (int y = 0; y < 224; ++y) {
        for (int x = 0; x < 224; ++x) {
            // Each sample covers 14 by 14 pixels, 16 * 14 = 224 a side. Integer division finds the
            // tile: pixels 0 to 13 give 0 and pixel 223 gives 15.
            const int expected = frame[sampleSeenAt(x / 14, y / 14, true, false)];
            ASSERT_EQ(copied.pixelColor(x, y), QColor(expected, expected, expected))
                << "(" << x << ", " << y << ")";
        }
    }
}

TEST_F(ExportTest, SavesTheConsoleAsUtf8Lines)
{
    pollOnce();
    // The two letters outside ASCII take two bytes each in UTF-8, so a file saved in a one-byte
    // encoding would differ.
    window.setDevicePath(QStringLiteral("/nonexistent/Gerät-µ"));
    window.click("openButton");
    target = folder / "console.txt";
    action("actionSaveConsole").trigger();

    ASSERT_EQ(asked, std::vector<QString>{"Save console"});
    // A hex escape runs on while hex digits follow. Here a t, a backslash or a dash ends each one;
    // a letter from a to f in their place would become part of the byte.
    EXPECT_EQ(contentsOf(target),
              QByteArray("attempting to open port\n"
                         "port opened\n"
                         "attempting to open port\n"
                         "couldn't open port for device /nonexistent/Ger\xc3\xa4t-\xc2\xb5\n"
                         "reason: No such file or directory\n"));
}

TEST_F(ExportTest, CancelledDialogWritesNothing)
{
    pollOnce();
    cancelDialog = true;
    // The catcher shows that a cancelled dialog is not reported as a failed write, and it would
    // close such a box instead of letting the test hang.
    MessageBoxCatcher messages;
    action("actionSaveFrame").trigger();
    action("actionSaveConsole").trigger();
    // The fixture only names the target and never creates it, so the folder is empty unless an
    // action wrote something.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(messages.shown().empty());
}

struct HoverCase
{
    const char* name;
    bool flipX;
    bool flipY;
    QPoint at;           // in the drawing's coordinates: x right, y up from the bottom row
    const char* toolTip; // empty: none
};

class HoverTest : public ExportTest, public ::testing::WithParamInterface<HoverCase>
{
};

TEST_P(HoverTest, NamesTheSampleUnderThePointer)
{
    const HoverCase& hover = GetParam();
    pollOnce();
    setFlips(hover.flipX, hover.flipY);
    // A tip left by an earlier test may go away with a delay. Without the wait, the cases that
    // expect no tip could see the old one.
    QToolTip::hideText();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));

    // Widget coordinates count y down from the top, the cases count it up from the bottom row: y =
    // 1 becomes height - 2.
    const QPoint at(hover.at.x(), view().height() - 1 - hover.at.y());
    QHelpEvent event(QEvent::ToolTip, at, view().mapToGlobal(at));
    // Sending the event directly asks for the tip at once, with no real pointer and no hover
    // delay.
    QApplication::sendEvent(&view(), &event);

    if (*hover.toolTip != '\0') {
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), QString::fromUtf8(hover.toolTip));
    } else {
        EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
    }
}

// The large image covers x and y 1 to 224 in tiles of 14.
INSTANTIATE_TEST_SUITE_P(
    Points, HoverTest,
    ::testing::Values(
        HoverCase{"lowerLeft",
                  false,
                  false,
                  {1, 1},
                  "sample 0 · column 0 from the left, row 0 from the bottom · value 3"},
        HoverCase{"upperLeft",
                  false,
                  false,
                  {1, 224},
                  "sample 15 · column 0 from the left, row 15 from the bottom · value 108"},
        HoverCase{"upperRight",
                  false,
                  false,
                  {224, 224},
                  "sample 255 · column 15 from the left, row 15 from the bottom · value 252"},
        HoverCase{"lowerRight",
                  false,
                  false,
                  {224, 1},
                  "sample 240 · column 15 from the left, row 0 from the bottom · value 147"},
        HoverCase{"centre",
                  false,
                  false,
                  {118, 104},
                  "sample 135 · column 8 from the left, row 7 from the bottom · value 180"},
        HoverCase{"firstPixelOfSecondTiles",
                  false,
                  false,
                  {15, 15},
                  "sample 17 · column 1 from the left, row 1 from the bottom · value 122"},
        HoverCase{"lastPixelOfFirstTile",
                  false,
                  false,
                  {14, 14},
                  "sample 0 · column 0 from the left, row 0 from the bottom · value 3"},
        HoverCase{"centreFlipX",
                  true,
                  false,
                  {118, 104},
                  "sample 119 · column 8 from the left, row 7 from the bottom · value 68"},
        HoverCase{"lowerLeftFlipXY",
                  true,
                  true,
                  {1, 1},
                  "sample 255 · column 0 from the left, row 0 from the bottom · value 252"},
        HoverCase{"upperLeftFlipY",
                  false,
                  true,
                  {1, 224},
                  "sample 0 · column 0 from the left, row 15 from the bottom · value 3"},
        HoverCase{"backgroundBelowLeft", false, false, {0, 0}, ""},
        HoverCase{"rightOfTheImage", false, false, {225, 100}, ""},
        HoverCase{"aboveTheImage", false, false, {100, 225}, ""},
        HoverCase{"smallImage", false, false, {250, 150}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportTest, HoverFollowsTheFramesWhilePolling)
{
    pollOnce();
    // This is the point (1, 1) of the hover cases, the lower left pixel of sample 0.
    const QPoint at(1, view().height() - 2);
    QHelpEvent event(QEvent::ToolTip, at, view().mapToGlobal(at));
    QApplication::sendEvent(&view(), &event);
    ASSERT_EQ(QToolTip::text(),
              "sample 0 · column 0 from the left, row 0 from the bottom · value 3");

    {
        // The block releases the lock before the click. Held any longer, it would keep the
        // device's thread from answering the poll that the click starts.
        const std::lock_guard lock(frameMutex);
        frame[0] = 77;
    }
    // As the keyboard does: a mouse click would close the tip.
    window.widget<QAbstractButton>("pollOnceButton")->click();
    // No second help event is sent, so the new value can reach the tip only through the arrival of
    // the new frame.
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(),
              "sample 0 · column 0 from the left, row 0 from the bottom · value 77");
}

TEST_F(ExportTest, HoverBeforeTheFirstFrameSaysSo)
{
    // No poll is made here. The tip still works out the sample and its position, which don't
    // depend on a frame, and only the value is missing.
    const QPoint at(1, view().height() - 2);
    QHelpEvent event(QEvent::ToolTip, at, view().mapToGlobal(at));
    QApplication::sendEvent(&view(), &event);
    EXPECT_EQ(QToolTip::text(),
              "sample 0 · column 0 from the left, row 0 from the bottom · no frame yet");
}

struct UnwritableCase
{
    const char* name;
    const char* target; // under the scratch folder
    const char* action;
    const char* reason;
};

class UnwritableTest : public ExportTest, public ::testing::WithParamInterface<UnwritableCase>
{
};

TEST_P(UnwritableTest, ShowsTheFileAndTheReasonAndLeavesWhatWasThere)
{
    const UnwritableCase& unwritable = GetParam();
    pollOnce();
    target = folder / unwritable.target;
    const QByteArray old("the file as it was before\n");
    // This folder is itself the target of one case. The file inside shows that a failed save
    // neither empties nor replaces it.
    std::filesystem::create_directory(folder / "folder");
    writeFile(folder / "folder" / "inside", old);
    writeFile(folder / "old.png", old);
    writeFile(folder / "old.txt", old);
    // A plain open of a FIFO for writing waits for a reader, and there is none here, so a save
    // that tried it would hang.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    // Counts all entries below the folder, so that a temporary file left anywhere in it shows as a
    // difference afterwards.
    const auto before = std::distance(std::filesystem::recursive_directory_iterator(folder),
                                      std::filesystem::recursive_directory_iterator());

    MessageBoxCatcher messages;
    {
        // The limit is the size of the old file, 26 bytes. The console text is longer with its
        // first two lines alone, 24 + 12 = 36 bytes, and a PNG needs 33 for its signature and
        // header chunk. The block lifts the limit before the checks.
        const FileSizeLimit limit(old.size());
        action(unwritable.action).trigger();
    }

    ASSERT_EQ(messages.shown().size(), 1U);
    const ShownMessage& shown = messages.shown().front();
    EXPECT_EQ(shown.text, QStringLiteral("Couldn't write %1: %2.")
                              .arg(QString::fromStdString(target.string()),
                                   QString::fromUtf8(unwritable.reason)));
    EXPECT_EQ(shown.informativeText, "Nothing was written; a file already there is unchanged.");
    // All the old files are compared in every case, not just the target, so damage to a neighbour
    // is noticed too.
    EXPECT_EQ(contentsOf(folder / "old.png"), old);
    EXPECT_EQ(contentsOf(folder / "old.txt"), old);
    EXPECT_EQ(contentsOf(folder / "folder" / "inside"), old);
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "fifo")) << "a FIFO stays a FIFO";
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(folder),
                            std::filesystem::recursive_directory_iterator()),
              before)
        << "no temporary file left behind";
}

// The first three targets can't be written as files at all. The last two name files that exist and
// fail only through the size limit, so their old contents have to outlive a write that was already
// possible to begin.
INSTANTIATE_TEST_SUITE_P(
    Targets, UnwritableTest,
    ::testing::Values(
        UnwritableCase{"missingFolder", "missing/frame.png", "actionSaveFrame",
                       "No such file or directory"},
        UnwritableCase{"folder", "folder", "actionSaveFrame", "Filename refers to a directory"},
        UnwritableCase{"fifo", "fifo", "actionSaveFrame", "Not a regular file"},
        UnwritableCase{"fullFrame", "old.png", "actionSaveFrame", "File too large"},
        UnwritableCase{"fullConsole", "old.txt", "actionSaveConsole", "File too large"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
