// SPDX-License-Identifier: MIT
// Texts drawn from runs laid out before look exactly as QPainter and QLabel
// draw them: the same pixels for every placement, for texts that change in
// their numbers from one draw to the next.

#include "widgets/TextRuns.h"
#include "widgets/NumbersLabel.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <array>

using namespace pexa;

namespace {

// Each placement runs both tests over the same texts, comparing images pixel by pixel: one sets
// TextRuns against QPainter::drawText, the other a NumbersLabel against a QLabel. The object under
// test lives through the whole list of texts, so each draw after the first starts from the state
// the previous text left behind. The order of kTexts is therefore part of what is tested.
constexpr QSize kArea{420, 30};

struct Placement
{
    const char* name;
    Qt::Alignment alignment;
};

// GoogleTest finds this by argument-dependent lookup and prints the parameter by name in failure
// messages.
void PrintTo(const Placement& p, std::ostream* out)
{
    *out << p.name;
}

const std::array kPlacements{
    Placement{"Centre", Qt::AlignCenter},
    Placement{"LeftMiddle", Qt::AlignLeft | Qt::AlignVCenter},
    Placement{"RightMiddle", Qt::AlignRight | Qt::AlignVCenter},
    Placement{"TopLeft", Qt::AlignLeft | Qt::AlignTop},
    Placement{"BottomRight", Qt::AlignRight | Qt::AlignBottom},
};

// Each in turn, so the runs of one are reused for the next.
const std::array kTexts{
    QStringLiteral("polls 429 · frames 429 · short 0 · timed out 0 · last poll 48 ms"),
    QStringLiteral("polls 430 · frames 428 · short 2 · timed out 17 · last poll 1003 ms"),
    QStringLiteral("-127"),
    QStringLiteral("65535"),
    QStringLiteral("0"),
    QStringLiteral("0x50 (80)"),
};

// A new QImage holds uninitialised pixels, so without the fill two images with the same text could
// still differ.
QImage blank()
{
    QImage image(kArea, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

class TextRunsTest : public ::testing::TestWithParam<Placement>
{
};

TEST_P(TextRunsTest, DrawsThePixelsOfDrawText)
{
    TextRuns runs;
    // The area starts off the origin and spans x 3 to 417 and y 2 to 28, so a draw that ignored
    // its position would show.
    const QRectF area(QPointF(3, 2), QSizeF(kArea) - QSizeF(6, 4));
    for (const QString& text : kTexts) {
        QImage expected = blank();
        QImage drawn = blank();
        {
            QPainter painter(&expected);
            painter.drawText(area, static_cast<int>(GetParam().alignment.toInt()), text);
        }
        {
            QPainter painter(&drawn);
            runs.draw(painter, area, GetParam().alignment, text);
        }
        // Two empty images would be equal as well, so the comparison below counts only once
        // drawText has left a mark.
        ASSERT_NE(expected, blank()) << "no font to draw with";
        EXPECT_EQ(drawn, expected) << text.toStdString();
        EXPECT_DOUBLE_EQ(runs.width(text, QFont()), QFontMetricsF(QFont()).horizontalAdvance(text))
            << text.toStdString();
    }
}

TEST_P(TextRunsTest, LabelLooksAsAQLabel)
{
    QLabel plain;
    NumbersLabel numbers;
    // The cast gives both elements the type QLabel*, which the braced list needs to deduce its
    // own.
    for (QLabel* label : {&plain, static_cast<QLabel*>(&numbers)}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(GetParam().alignment);
        label->resize(kArea);
    }
    for (const QString& text : kTexts) {
        plain.setText(text);
        numbers.setText(text);
        EXPECT_EQ(numbers.grab().toImage(), plain.grab().toImage()) << text.toStdString();
    }
}

// The names become the last part of each test's name, as in DrawsThePixelsOfDrawText/Centre, so
// they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Placements, TextRunsTest, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
