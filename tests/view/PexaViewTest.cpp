// SPDX-License-Identifier: MIT
#include "view/PexaView.h"
#include "support/LogLines.h"
#include "widgets/Controls.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace pexa {
namespace {

using test::LogLines;

// Renders the view and checks its pixels, its redraw log lines and its accessible texts. The
// fixture wires two flip buttons to a view and starts it; a test then sets the flips, passes a
// 256-sample frame to showFrame() and reads the result through ViewImage, which counts y upwards.
// Helpers compare whole areas with the colours and rectangles fixed here, so a change of layout or
// palette in the view has to be repeated in these constants. Parameterized cases cover tile
// positions, grey levels, profile height and direction, and fractional scaling.
constexpr QRgb kBackground = qRgb(51, 51, 51);
constexpr QRgb kOutline = qRgb(102, 102, 102);
constexpr QRgb kProfile = qRgb(102, 153, 255);
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);

// Areas in the view's coordinates; a QRect here reads y up, so top() is its
// lowest row.
constexpr QRect kLargeImage{1, 1, 224, 224};
// 16 tiles of 4 pixels make 64, as 16 tiles of 14 make the 224 of the large image.
constexpr QRect kSmallImage{243, 141, 64, 64};
// The 16 profile points lie 5 apart, so their 15 gaps span the width of 75. The height of 50
// stands for sample values 0 to 64.
constexpr QRect kBox{236, 70, 75, 50};
// Columns of the profile away from its end points.
constexpr int kProfileFirstX = 237;
// The end points are at x 236 and 311. How a line's last pixel is drawn is left out of the checks
// by staying one or two columns inside.
constexpr int kProfileLastX = 309;

using Frame = std::vector<std::uint8_t>;

int sampleAt(int column, int row)
{
    // Samples are stored column by column, from the bottom row up: column 3, row 5 is 3 * 16 + 5 =
    // 53.
    return column * 16 + row;
}

Frame uniformFrame(std::uint8_t value)
{
    // NOLINTNEXTLINE(modernize-return-braced-init-list): braces would give a two-byte list
    return Frame(256, value);
}

QString hex(QRgb colour)
{
    // The mask drops alpha and the padding keeps six digits, so black prints as #000000.
    return QStringLiteral("#%1").arg(colour & 0xffffff, 6, 16, QLatin1Char('0'));
}

// A rendered view read in its own coordinates: at(x, y) is the pixel whose
// lower-left corner is (x, y), counting y up from the bottom row.
class ViewImage
{
public:
    // One fixed format lets pixels be compared exactly, whatever format the grab delivered.
    explicit ViewImage(const QImage& image) : m_image(image.convertToFormat(QImage::Format_RGB32))
    {
    }

    QSize size() const { return m_image.size(); }
    // In an image 272 high, y 0 reads row 271. Alpha is forced to opaque because the qRgb()
    // constants carry it too.
    QRgb at(int x, int y) const { return m_image.pixel(x, m_image.height() - 1 - y) | 0xff000000; }

    // An unsmoothed horizontal line along boundary y lands in the row just
    // below or just above it.
    bool profileAt(int x, int y) const { return at(x, y - 1) == kProfile || at(x, y) == kProfile; }

    bool hasProfileIn(QRect area) const
    {
        // Clipped because QImage::pixel() must not be asked for a position outside the image. An
        // area wholly outside leaves nothing to loop over and gives false.
        area &= QRect(QPoint(0, 0), m_image.size());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (at(x, y) == kProfile)
                    return true;
            }
        }
        return false;
    }

    const QImage& image() const { return m_image; }

private:
    QImage m_image;
};

::testing::AssertionResult isFilled(const ViewImage& image, const QRect& area, QRgb colour)
{
    // bottom() and right() are the last row and column inside a QRect, hence <= in the loops. The
    // first wrong pixel ends the check and is named in the failure.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.at(x, y) != colour) {
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                     << hex(image.at(x, y)).toStdString()
                                                     << ", expected " << hex(colour).toStdString();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Every pixel of area is white inside tile and black elsewhere.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the area, then the tile in it
::testing::AssertionResult showsOnlyTile(const ViewImage& image, const QRect& area,
                                         const QRect& tile)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // contains() counts the tile's edge pixels as inside, so a tile one pixel too large,
            // too small or shifted fails.
            const QRgb expected = tile.contains(x, y) ? kWhite : kBlack;
            if (image.at(x, y) != expected) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is "
                       << hex(image.at(x, y)).toStdString() << ", expected "
                       << hex(expected).toStdString();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The view's diagnostic line for each redraw.
std::vector<std::string> redraws(const LogLines& log)
{
    return log.startingWith("CHAR->>>");
}

// A bare view with its two flip buttons, woken up as the window does it.
class PexaViewTest : public ::testing::Test
{
protected:
    PexaViewTest()
    {
        // setChecked() has no effect on a button that is not checkable, so setFlips() depends on
        // this.
        flipXButton.setCheckable(true);
        flipYButton.setCheckable(true);
        view.flipXButton = &flipX;
        view.flipYButton = &flipY;
        view.resize(PexaView::kDrawingSize);
        view.start();
    }

    // The new state shows in the next drawing; the frame need not be passed again.
    void setFlips(bool x, bool y)
    {
        flipXButton.setChecked(x);
        flipYButton.setChecked(y);
    }

    // Every call draws the view anew and so adds a redraw line to the log.
    ViewImage grab() { return ViewImage(view.grab().toImage()); }

    // Installed before the view exists, so it also sees the view's first line.
    LogLines log;
    QPushButton flipXButton;
    QPushButton flipYButton;
    Button flipX{flipXButton};
    Button flipY{flipYButton};
    // Declared last and so destroyed first: the buttons that it points to outlive it.
    PexaView view;
};

TEST_F(PexaViewTest, AssistiveTechnologySeesAPictureWithTheNameAndDescriptionGiven)
{
    view.setAccessibleName(QStringLiteral("Frame view"));
    view.setAccessibleDescription(QStringLiteral("The latest frame as a grey image"));
    // Asks through Qt's accessibility layer, as a screen reader would, rather than reading the
    // widget's own properties back.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Graphic);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Frame view"));
    EXPECT_EQ(accessible->text(QAccessible::Description),
              QStringLiteral("The latest frame as a grey image"));
}

TEST_F(PexaViewTest, StartsBlackWithAFlatProfileUntilTheFirstFrame)
{
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "init ---------->"), 1);

    const ViewImage image = grab();
    ASSERT_EQ(image.size(), PexaView::kDrawingSize);
    // The exact list shows that one grab makes one redraw. The line reads 300 until a frame has
    // been given and 256 afterwards, as the end of this test checks.
    EXPECT_EQ(redraws(log), std::vector<std::string>{"CHAR->>> 300"});

    EXPECT_TRUE(isFilled(image, kLargeImage, kBlack));
    EXPECT_TRUE(isFilled(image, kSmallImage, kBlack));

    // Background around and between the images and inside the box.
    EXPECT_TRUE(isFilled(image, QRect(0, 0, 312, 1), kBackground));
    EXPECT_TRUE(isFilled(image, QRect(0, 0, 1, 272), kBackground));
    EXPECT_TRUE(isFilled(image, QRect(0, 225, 243, 47), kBackground));
    EXPECT_TRUE(isFilled(image, QRect(225, 0, 11, 272), kBackground));
    // Stops at y 67, two rows short of the box, because the flat profile on boundary 70 may land
    // in row 69.
    EXPECT_TRUE(isFilled(image, QRect(236, 0, 76, 68), kBackground));
    EXPECT_TRUE(isFilled(image, QRect(236, 120, 76, 21), kBackground));
    EXPECT_TRUE(isFilled(image, QRect(236, 205, 76, 67), kBackground));
    // The column just right of the box starts at y 71, as the profile's end point at x 311 may
    // colour the rows around 70.
    EXPECT_TRUE(isFilled(image, QRect(311, 71, 1, 70), kBackground));
    EXPECT_TRUE(isFilled(image, kBox.adjusted(1, 1, -1, -1), kBackground));

    // The box outline; its bottom edge may lie under the profile.
    EXPECT_TRUE(isFilled(image, QRect(kBox.left(), kBox.bottom(), kBox.width(), 1), kOutline));
    // The sides start one row up, since the corner pixels in row 70 may belong to the profile.
    EXPECT_TRUE(
        isFilled(image, QRect(kBox.left(), kBox.top() + 1, 1, kBox.height() - 1), kOutline));
    EXPECT_TRUE(
        isFilled(image, QRect(kBox.right(), kBox.top() + 1, 1, kBox.height() - 1), kOutline));
    for (int x = kBox.left(); x <= kBox.right(); ++x) {
        const QRgb edge = image.at(x, kBox.top());
        EXPECT_TRUE(edge == kOutline || edge == kProfile)
            << "x " << x << ": " << hex(edge).toStdString();
    }

    // Without a frame the profile lies at level 0, which is the box's lower edge at y 70.
    for (int x = kProfileFirstX; x <= kProfileLastX; ++x)
        EXPECT_TRUE(image.profileAt(x, 70)) << "x " << x;

    view.showFrame(uniformFrame(0));
    grab();
    ASSERT_FALSE(redraws(log).empty());
    EXPECT_EQ(redraws(log).back(), "CHAR->>> 256");
}

struct TileCase
{
    const char* name;
    int sample;
    bool flipX;
    bool flipY;
    // Where the tile is expected after the flips. Unflipped, sample 53 (column 3, row 5) lies at 1
    // + 3 * 14 = 43 and 1 + 5 * 14 = 71; flip-x shows column 3 as 15 - 3 = 12, so x becomes 1 + 12
    // * 14 = 169.
    QPoint large; // lower-left corners
    // The same rule with tiles of 4 from (243, 141): sample 53 gives 243 + 3 * 4 = 255 and 141 + 5
    // * 4 = 161.
    QPoint small;
};

class PexaViewTileTest : public PexaViewTest, public ::testing::WithParamInterface<TileCase>
{
};

TEST_P(PexaViewTileTest, DrawsTheSampleAtItsTileInBothImages)
{
    const TileCase& tile = GetParam();
    Frame frame = uniformFrame(0);
    // One white sample on black: a tile drawn in a second place fails as surely as one that is
    // missing.
    frame[tile.sample] = 255;
    setFlips(tile.flipX, tile.flipY);
    view.showFrame(frame);

    const ViewImage image = grab();
    EXPECT_TRUE(showsOnlyTile(image, kLargeImage, QRect(tile.large, QSize(14, 14))));
    EXPECT_TRUE(showsOnlyTile(image, kSmallImage, QRect(tile.small, QSize(4, 4))));
}

// Sample 53 is column 3, row 5: off the diagonal, so a swapped axis shows.
INSTANTIATE_TEST_SUITE_P(
    Flips, PexaViewTileTest,
    ::testing::Values(TileCase{"first", 0, false, false, {1, 1}, {243, 141}},
                      TileCase{"topOfFirstColumn", 15, false, false, {1, 211}, {243, 201}},
                      TileCase{"last", 255, false, false, {211, 211}, {303, 201}},
                      TileCase{"inner", 53, false, false, {43, 71}, {255, 161}},
                      TileCase{"firstFlipX", 0, true, false, {211, 1}, {303, 141}},
                      TileCase{"innerFlipX", 53, true, false, {169, 71}, {291, 161}},
                      TileCase{"firstFlipY", 0, false, true, {1, 211}, {243, 201}},
                      TileCase{"innerFlipY", 53, false, true, {43, 141}, {255, 181}},
                      TileCase{"firstFlipXY", 0, true, true, {211, 211}, {303, 201}},
                      TileCase{"topOfFirstColumnFlipXY", 15, true, true, {211, 1}, {303, 141}},
                      TileCase{"innerFlipXY", 53, true, true, {169, 141}, {291, 181}}),
    [](const auto& info) { return std::string(info.param.name); });

struct GreyCase
{
    std::uint8_t value;
    // The expected level is value * 255 / 64, at most 255: 63 gives 251, and 64 and above are
    // white.
    int channel;
    // Allows for rounding, as with 32, which gives 127.5. Black and white must be exact.
    int tolerance;
};

class PexaViewGreyTest : public PexaViewTest, public ::testing::WithParamInterface<GreyCase>
{
};

TEST_P(PexaViewGreyTest, ShowsTheSampleAsItsGreyLevel)
{
    const GreyCase& grey = GetParam();
    view.showFrame(uniformFrame(grey.value));

    const ViewImage image = grab();
    for (const QRect& area : {kLargeImage, kSmallImage}) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb pixel = image.at(x, y);
                // ASSERT rather than EXPECT, so that a wrong level stops at its first pixel
                // instead of reporting tens of thousands.
                ASSERT_TRUE(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel))
                    << "(" << x << ", " << y << ") " << hex(pixel).toStdString();
                ASSERT_LE(std::abs(qRed(pixel) - grey.channel), grey.tolerance)
                    << "(" << x << ", " << y << ") " << hex(pixel).toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PexaViewGreyTest,
                         ::testing::Values(GreyCase{0, 0, 0}, GreyCase{32, 128, 1},
                                           GreyCase{63, 251, 1}, GreyCase{64, 255, 0},
                                           GreyCase{255, 255, 0}),
                         [](const auto& info) {
                             // Names the case after its sample value. The conversion from uint8_t
                             // goes through a number, so 32 reads "value32" and not a character.
                             return "value" + std::to_string(info.param.value);
                         });

struct ProfileHeightCase
{
    std::uint8_t value;
    // The boundary on which the flat line lies: 70 + 50 * value / 64, so 32 gives 95 and 64 gives
    // 120.
    int y;
};

class PexaViewProfileHeightTest : public PexaViewTest,
                                  public ::testing::WithParamInterface<ProfileHeightCase>
{
};

TEST_P(PexaViewProfileHeightTest, DrawsRowEightAtItsLevelOnTop)
{
    const ProfileHeightCase& height = GetParam();
    Frame frame = uniformFrame(0);
    // Row 8 alone is raised and the others stay 0, so a profile taken from another row would lie
    // at y 70.
    for (int column = 0; column < 16; ++column)
        frame[sampleAt(column, 8)] = height.value;
    view.showFrame(frame);

    const ViewImage image = grab();
    for (int x = kProfileFirstX; x <= kProfileLastX; ++x) {
        EXPECT_TRUE(image.profileAt(x, height.y)) << "x " << x;
        // Rows 60 to 134 take in the box with some margin and end below the small image at 141.
        // Apart from the two rows where the line may land, none may show the profile colour.
        for (int y = 60; y < 135; ++y) {
            if (y != height.y - 1 && y != height.y) {
                ASSERT_NE(image.at(x, y), kProfile) << "(" << x << ", " << y << ")";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PexaViewProfileHeightTest,
                         ::testing::Values(ProfileHeightCase{32, 95}, ProfileHeightCase{64, 120}),
                         [](const auto& info) {
                             return "value" + std::to_string(info.param.value);
                         });

struct ProfileFlipCase
{
    const char* name;
    bool flipX;
    // The x of the first point: the box's left edge, or 311 when flip-x runs the profile from
    // right to left.
    int firstX;
    int step; // x per point
};

class PexaViewProfileFlipTest : public PexaViewTest,
                                public ::testing::WithParamInterface<ProfileFlipCase>
{
};

// Only the first point is high, so the profile falls steeply from (firstX,
// 120) to the next point, 5 units on, at y 70.
TEST_P(PexaViewProfileFlipTest, StartsAtTheFirstColumnShown)
{
    const ProfileFlipCase& flip = GetParam();
    Frame frame = uniformFrame(0);
    frame[sampleAt(0, 8)] = 64;
    setFlips(flip.flipX, false);
    view.showFrame(frame);

    const ViewImage image = grab();
    // Starts at 75 to stay clear of the flat rest of the profile at y 70, and ends at 115, short
    // of the peak at 120.
    for (int y = 75; y <= 115; y += 5) {
        // The fall of 50 rows spreads over one step. At y 75, unflipped, 5 * 45 / 50 is cut to 4,
        // giving x 240; the window of three columns absorbs the rounding.
        const int expectedX = flip.firstX + flip.step * (120 - y) / 50;
        // The same point mirrored within the box: 236 + 310 + 1 - 240 = 307. Finding the profile
        // there would mean that it runs the wrong way.
        const int mirroredX = kBox.left() + kBox.right() + 1 - expectedX;
        EXPECT_TRUE(image.hasProfileIn(QRect(expectedX - 1, y, 3, 1)))
            << "y " << y << " near x " << expectedX;
        EXPECT_FALSE(image.hasProfileIn(QRect(mirroredX - 1, y, 3, 1)))
            << "y " << y << " near x " << mirroredX;
    }
}

INSTANTIATE_TEST_SUITE_P(Flips, PexaViewProfileFlipTest,
                         ::testing::Values(ProfileFlipCase{"unflipped", false, 236, 5},
                                           ProfileFlipCase{"flipX", true, 311, -5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PexaViewTest, FlipYLeavesTheProfileAlone)
{
    // Row 8 rises across the columns; row 7, which flip-y shows in row 8's
    // place, stays high, so taking the displayed row would flatten it.
    Frame frame = uniformFrame(20);
    for (int column = 0; column < 16; ++column) {
        // 0 to 60 across the columns, so the profile climbs from y 70 to about 117.
        frame[sampleAt(column, 8)] = static_cast<std::uint8_t>(4 * column);
        frame[sampleAt(column, 7)] = 60;
    }
    view.showFrame(frame);

    setFlips(false, false);
    const ViewImage plain = grab();
    setFlips(false, true);
    const ViewImage flipped = grab();

    // Pixel (8, 100) lies in column 0, row 7 of the large image. Unflipped it shows the sample 60;
    // with flip-y it shows row 8's 0. Without this check the test would pass even if the button
    // did nothing.
    ASSERT_NE(plain.at(8, 100), flipped.at(8, 100)) << "flip-y must move rows 7 and 8";
    // The profile must be found both low and high in the box, which proves that it rises and is
    // not already the flat line of row 7.
    ASSERT_TRUE(plain.hasProfileIn(QRect(kBox.left(), 72, kBox.width() + 1, 10)));
    ASSERT_TRUE(plain.hasProfileIn(QRect(kBox.left(), 105, kBox.width() + 1, 14)));
    // Columns 231 to 311 and rows 60 to 129: the box and its margin, clear of both images, whose
    // pixels do change with the flip.
    const QRect around = kBox.adjusted(-5, -10, 1, 10);
    for (int y = around.top(); y <= around.bottom(); ++y) {
        for (int x = around.left(); x <= around.right(); ++x)
            ASSERT_EQ(hex(flipped.at(x, y)), hex(plain.at(x, y))) << "(" << x << ", " << y << ")";
    }
}

TEST_F(PexaViewTest, FramesAddedBeforeADisplayPassGiveOneRedrawOfTheLast)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Lets pending paints finish before the log is cleared, so that the redraws counted below come
    // from the two frames alone.
    QCoreApplication::processEvents();
    log.lines.clear();

    // No events are processed between the two calls, so both frames arrive before the view can
    // paint.
    view.showFrame(uniformFrame(32));
    view.showFrame(uniformFrame(64));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !redraws(log).empty(); }));
    // Gives a second redraw the chance to appear; the exact comparison below would then fail.
    QCoreApplication::processEvents();
    EXPECT_EQ(redraws(log), std::vector<std::string>{"CHAR->>> 256"});

    // What reached the window, without drawing again.
    const ViewImage shown(view.screen()->grabWindow(view.winId()).toImage());
    ASSERT_EQ(shown.size(), PexaView::kDrawingSize);
    // White is the level of 64, the second frame; the first, 32, would leave a middle grey.
    EXPECT_TRUE(isFilled(shown, kLargeImage, kWhite));
    EXPECT_TRUE(isFilled(shown, kSmallImage, kWhite));
}

TEST_F(PexaViewTest, KeepsItsOwnCopyOfTheFrame)
{
    Frame frame = uniformFrame(64);
    view.showFrame(frame);
    // Overwrites the caller's buffer before anything is drawn. A view that still referred to it
    // would come out black.
    std::fill(frame.begin(), frame.end(), 0);

    const ViewImage image = grab();
    EXPECT_TRUE(isFilled(image, kLargeImage, kWhite));
    EXPECT_TRUE(isFilled(image, kSmallImage, kWhite));
}

class PexaViewScaleTest : public PexaViewTest, public ::testing::WithParamInterface<double>
{
};

TEST_P(PexaViewScaleTest, TilesMeetWithoutSeams)
{
    const double ratio = GetParam();
    view.showFrame(uniformFrame(32));
    QImage target(PexaView::kDrawingSize * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    // Red is not a grey, so a gap between tiles, or an edge blended with what lies beneath, stands
    // out.
    target.fill(Qt::red);
    {
        // The painter's scope ends before the image is read, so that painting on it is finished.
        QPainter painter(&target);
        view.draw(painter);
    }

    // Device pixels wholly inside the large image.
    const ViewImage image(target);
    // At ratio 1.5 the image spans 1.5 to 337.5 in device pixels, so 2 to 336 are wholly covered;
    // at 2.0 it is 2 to 449. Pixels cut by the outer edge may be blended and are left out.
    const int first = static_cast<int>(std::ceil(kLargeImage.left() * ratio));
    const int last = static_cast<int>(std::floor((kLargeImage.right() + 1) * ratio)) - 1;
    const QRgb tile = image.at(first, first);
    EXPECT_LE(std::abs(qRed(tile) - 128), 1) << hex(tile).toStdString();
    // Compared exactly with the first pixel, without tolerance: a seam may differ by very little.
    EXPECT_TRUE(isFilled(image, QRect(QPoint(first, first), QPoint(last, last)), tile));
}

INSTANTIATE_TEST_SUITE_P(Ratios, PexaViewScaleTest, ::testing::Values(2.0, 1.5),
                         [](const auto& info) {
                             // Test names may not contain a dot, so 1.5 becomes "ratio15".
                             return "ratio" + std::to_string(int(info.param * 10));
                         });

// A frame in which every sample differs from its neighbours: a gradient
// across the columns, one bright row and row 8 rising for the profile. Each
// tile shows its own sample in both images, the profile follows row 8.
TEST_F(PexaViewTest, ShowsEveryTileOfAPatternAtItsOwnGreyLevel)
{
    Frame frame(256);
    for (int column = 0; column < 16; ++column) {
        for (int row = 0; row < 16; ++row)
            frame[sampleAt(column, row)] = static_cast<std::uint8_t>(row == 12 ? 255 : 4 * column);
    }
    view.showFrame(frame);

    const ViewImage image = grab();
    for (int column = 0; column < 16; ++column) {
        for (int row = 0; row < 16; ++row) {
            // Row 12 is capped at 255. Elsewhere the grey is 16 * column, up to 240 in column 15.
            const int channel = std::min(255, 4 * frame[sampleAt(column, row)]);
            // Inside the tile in each image, clear of its edges.
            const std::array tiles{QRect(2 + 14 * column, 2 + 14 * row, 12, 12),
                                   QRect(244 + 4 * column, 142 + 4 * row, 2, 2)};
            for (const QRect& tile : tiles) {
                for (int y = tile.top(); y <= tile.bottom(); ++y) {
                    for (int x = tile.left(); x <= tile.right(); ++x) {
                        const QRgb pixel = image.at(x, y);
                        ASSERT_TRUE(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) &&
                                    std::abs(qRed(pixel) - channel) <= 1)
                            << "column " << column << ", row " << row << ": (" << x << ", " << y
                            << ") is " << hex(pixel).toStdString() << ", expected grey " << channel;
                    }
                }
            }
        }
    }
    // Row 8 gives 4 x column: 50 units of height for 64.
    for (int column = 1; column < 15; ++column) {
        // The end points, columns 0 and 15, are skipped; column 8 lies at 236 + 40 = 276.
        const int x = kBox.left() + 5 * column;
        // Adding 32 before dividing by 64 rounds to the nearest row: column 8 gives (1600 + 32) /
        // 64 = 25, so y 95.
        const int y = 70 + (4 * column * 50 + 32) / 64;
        EXPECT_TRUE(image.hasProfileIn(QRect(x - 1, y - 1, 3, 3))) << "column " << column;
    }
}

} // namespace
} // namespace pexa
