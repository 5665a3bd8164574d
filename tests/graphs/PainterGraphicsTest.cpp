// The painter surface draws runs of segments and point symbols together. Every
// pixel must come out as when each shape is drawn on its own, in its order;
// only a long run of segments crowded into pixel columns may move the ends of a
// column's span, by a pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <cmath>
#include <string>

#include "graphs/GTGraphics.h"
#include "graphs/GTQPainterGraphics.h"

namespace {

// One generated picture: how many points, how widely they spread, the segment pen, the symbols,
// and whether the batched drawing must match pixel for pixel.
struct PictureCase {
    const char* name;
    int points;
    double across;       // pixels the points spread over
    double penWidth;     // of the segments
    double symbolSize;   // 0: no symbols
    bool filled;
    bool ovals;
    bool twoColours;     // every seventh shape in another colour
    bool exact;          // false: columns crowded enough to be drawn as spans
};

// Builds a polyline from (10, 150) through points evenly spaced over across pixels, with a symbol
// at each point's truncated position; seed 7 makes every call give the same picture, so both
// drawings of a case see identical shapes.
GTPicture pictureFor(const PictureCase& c) {
    GTPicture picture(400, 300);
    QRandomGenerator random(7);
    double prevX = 10, prevY = 150;
    for (int i = 0; i < c.points; ++i) {
        const double x = 10 + c.across * i / c.points;
        const double y = 20 + random.bounded(40) * 6.5;  // whole minutes' counts on a scaled axis
        // Every seventh point's segment and symbol share the other colour, which breaks the run of
        // same-coloured shapes.
        const QColor colour = c.twoColours && i % 7 == 0 ? QColor(200, 0, 0) : QColor(0, 0, 255);
        GTShape segment;
        segment.kind = GTShape::Segment;
        segment.x = prevX;
        segment.y = prevY;
        segment.x2 = x;
        segment.y2 = y;
        segment.borderColor = colour;
        segment.borderWidth = c.penWidth;
        picture.append(segment);
        if (c.symbolSize > 0) {
            GTShape symbol;
            symbol.kind = c.ovals ? GTShape::Oval : GTShape::Rectangle;
            symbol.x = std::trunc(x);
            symbol.y = std::trunc(y);
            symbol.width = symbol.height = c.symbolSize;
            symbol.borderColor = symbol.fillColor = colour;
            // Opacity 100 fills the symbol; 0 leaves only its outline.
            symbol.fillOpacity = c.filled ? 100 : 0;
            picture.append(symbol);
        }
        prevX = x;
        prevY = y;
    }
    return picture;
}

// Larger than the 400 by 300 picture, so the offset (5, 7) and symbols on the edge stay inside.
QImage blank() {
    QImage image(420, 320, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

TEST(PainterGraphics, BatchedShapesPaintTheSamePixelsAsShapesOneByOne) {
    const PictureCase cases[] = {
        {"a few points, hollow squares", 40, 380, 1, 3, false, false, false, true},
        {"a few points, wide pen, filled squares", 60, 300, 3, 4, true, false, false, true},
        {"two colours, short runs", 4000, 300, 1, 3, false, false, true, true},
        {"crowded squares alone", 10080, 380, 1, 3, false, false, false, true},
        {"a week of minutes, hollow squares", 10080, 380, 1, 3, false, false, false, false},
        {"dense, filled squares", 3000, 200, 1, 4, true, false, false, false},
        {"dense, wide pen", 3000, 200, 2, 3, false, false, false, false},
        {"dense, hollow ovals", 2000, 300, 1, 5, false, true, false, false},
        {"segments only", 5000, 100, 1, 0, false, false, false, false},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        GTPicture picture = pictureFor(c);
        // This case keeps only the symbols, to check them without segments between them.
        if (std::string(c.name) == "crowded squares alone") {
            GTPicture squares(400, 300);
            for (const GTShape& shape : picture.shapes())
                if (shape.kind != GTShape::Segment) squares.append(shape);
            picture = squares;
        }

        QImage together = blank();
        {
            QPainter painter(&together);
            GTQPainterGraphics g(painter, 420, 320);
            g.drawPicture(picture, 5, 7);
        }
        QImage oneByOne = blank();
        {
            QPainter painter(&oneByOne);
            // Each shape drawn through its own picture and surface, with the same painter and in
            // the same order, gives the reference image.
            for (const GTShape& shape : picture.shapes()) {
                GTPicture single(400, 300);
                single.append(shape);
                GTQPainterGraphics g(painter, 420, 320);
                g.drawPicture(single, 5, 7);
            }
        }
        // True where a pixel lies on the image and is painted, that is not white, in both
        // drawings.
        const auto drawnInBoth = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < together.width() && y < together.height() &&
                   together.pixel(x, y) != 0xffffffff && oneByOne.pixel(x, y) != 0xffffffff;
        };
        int drawn = 0, differ = 0, astray = 0;
        for (int y = 0; y < together.height(); ++y)
            for (int x = 0; x < together.width(); ++x) {
                drawn += oneByOne.pixel(x, y) != 0xffffffff;
                if (together.pixel(x, y) == oneByOne.pixel(x, y)) continue;
                ++differ;
                // A differing pixel counts as astray unless it or one of its eight neighbours is
                // painted in both images, so only differences next to shared drawing are
                // tolerated.
                bool beside = false;
                for (int ny = y - 1; ny <= y + 1; ++ny)
                    for (int nx = x - 1; nx <= x + 1; ++nx) beside = beside || drawnInBoth(nx, ny);
                astray += !beside;
            }
        // Guards against a case that draws almost nothing and so would pass trivially.
        ASSERT_GT(drawn, 100);
        if (c.exact) {
            EXPECT_EQ(differ, 0);
        } else {
            EXPECT_EQ(astray, 0);
            // Crowded cases may differ only beside shared drawing, and in fewer than one painted
            // pixel in fifty.
            EXPECT_LT(differ, drawn / 50) << drawn;
        }
    }
}

TEST(PainterGraphics, HollowSquaresAreTheOutlinesQtDraws) {
    // Symbols of every size from 1 to 6 pixels, on whole and half pixels, some
    // on top of each other, against the outline of each one drawn by Qt.
    GTPicture picture(400, 300);
    QImage reference = blank();
    QPainter painter(&reference);
    // A cosmetic pen of width 0 draws one-pixel outlines, the reference for the hollow squares.
    painter.setPen(QPen(QColor(0, 0, 255), 0));
    QRandomGenerator random(11);
    for (int i = 0; i < 600; ++i) {
        GTShape symbol;
        symbol.kind = GTShape::Rectangle;
        symbol.x = random.bounded(380) + (i % 3 == 0 ? 0.5 : 0.0);
        symbol.y = random.bounded(280);
        symbol.width = symbol.height = 1 + i % 6;
        symbol.borderColor = symbol.fillColor = QColor(0, 0, 255);
        symbol.fillOpacity = 0;
        picture.append(symbol);
        // The symbol's x and y are its centre. A symbol at x 100.5 of width 2 gives left 100.5 + 5
        // - 1 = 104.5, which rounds half up to column 105.
        const double left = symbol.x + 5 - symbol.width / 2, top = symbol.y + 7 - symbol.height / 2;
        // Qt's outline of a QRect covers one pixel more than its width and height, so size width-1
        // gives an outline width pixels across.
        const int size = int(symbol.width) - 1;
        painter.drawRect(QRect(int(std::floor(left + 0.5)), int(std::floor(top + 0.5)), size, size));
    }
    // Ends painting on the reference before its pixels are compared.
    painter.end();
    QImage drawn = blank();
    {
        QPainter p(&drawn);
        GTQPainterGraphics g(p, 420, 320);
        g.drawPicture(picture, 5, 7);
    }
    int differ = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) differ += drawn.pixel(x, y) != reference.pixel(x, y);
    EXPECT_EQ(differ, 0);
}

}  // namespace
