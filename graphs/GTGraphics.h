#pragma once
// The drawing surface the graph classes draw on, and the vector pictures they
// build. A small interface, so that the same drawing goes to a QPainter in the
// program and to a recorder in the tests.
#include <QColor>
#include <QLineF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// One shape of a vector picture (or, for the pie, drawn on its own).
struct GTShape {
    enum Kind { Segment, Oval, Rectangle, Figure, Text, Sector };
    Kind kind = Segment;
    // Segment: from (x, y) to (x2, y2). Oval, rectangle, sector: centre (x, y).
    // Text: the middle of its baseline at (x, y). Figure: its lines are absolute.
    double x = 0, y = 0, x2 = 0, y2 = 0;
    double width = 0, height = 0;
    QColor borderColor = Qt::black;
    double borderOpacity = 100;  // per cent
    double borderWidth = 1;
    QColor fillColor = Qt::black;
    double fillOpacity = 100;    // per cent; 0 leaves the shape hollow
    std::vector<QLineF> lines;   // figure: the lines as added (single precision end points)
    QString text, font;          // text shape
    double textSize = 0;
    double rotation = 0;         // text: radians, turning about (x, y)
    double startAngle = 0, arcAngle = 0;  // sector: radians from three o'clock, clockwise on screen
};

// A picture of a given size holding shapes, drawn with its top-left corner at a
// point. It is transparent: only its shapes cover what lies beneath.
class GTPicture {
public:
    GTPicture(double width, double height) : width_(width), height_(height) {}
    double width() const { return width_; }
    double height() const { return height_; }
    void append(GTShape shape) { shapes_.push_back(std::move(shape)); }
    const std::vector<GTShape>& shapes() const { return shapes_; }
    void reserve(size_t n) { shapes_.reserve(n); }
    // Empties the picture for a new drawing of that size, keeping its memory.
    void reset(double width, double height) {
        width_ = width;
        height_ = height;
        shapes_.clear();
    }

private:
    double width_, height_;
    std::vector<GTShape> shapes_;
};

class GTGraphics {
public:
    virtual ~GTGraphics() = default;

    virtual QColor foreColor() const = 0;
    virtual void setForeColor(const QColor& c) = 0;
    virtual double penWidth() const = 0;
    virtual double penHeight() const = 0;
    virtual void setPenWidth(double w) = 0;
    virtual void setPenHeight(double h) = 0;
    virtual void setTextFont(const QString& name) = 0;
    virtual void setTextSize(float size) = 0;

    // Measures of the current font and size.
    virtual double textAscent() const = 0;
    virtual double textHeight() const = 0;  // line height
    virtual double stringWidth(const QString& text) const = 0;

    // The whole surface.
    virtual double width() const = 0;
    virtual double height() const = 0;

    virtual void drawLine(double x1, double y1, double x2, double y2) = 0;
    virtual void fillRect(double x, double y, double w, double h) = 0;
    virtual void drawRect(double x, double y, double w, double h) = 0;
    // One line of text, the left end of its baseline at (x, y).
    virtual void drawString(const QString& text, double x, double y) = 0;
    virtual void drawPicture(const GTPicture& picture, double x, double y) = 0;
    // A single shape placed at (x, y) (a sector: the centre of its circle).
    virtual void drawShape(const GTShape& shape, double x, double y) = 0;
};

// A surface that passes everything on to another: the base of one that moves
// or watches what is drawn.
class GTForwardingGraphics : public GTGraphics {
public:
    explicit GTForwardingGraphics(GTGraphics& to) : to_(to) {}

    QColor foreColor() const override { return to_.foreColor(); }
    void setForeColor(const QColor& c) override { to_.setForeColor(c); }
    double penWidth() const override { return to_.penWidth(); }
    double penHeight() const override { return to_.penHeight(); }
    void setPenWidth(double w) override { to_.setPenWidth(w); }
    void setPenHeight(double h) override { to_.setPenHeight(h); }
    void setTextFont(const QString& name) override { to_.setTextFont(name); }
    void setTextSize(float size) override { to_.setTextSize(size); }
    double textAscent() const override { return to_.textAscent(); }
    double textHeight() const override { return to_.textHeight(); }
    double stringWidth(const QString& text) const override { return to_.stringWidth(text); }
    double width() const override { return to_.width(); }
    double height() const override { return to_.height(); }
    void drawLine(double x1, double y1, double x2, double y2) override { to_.drawLine(x1, y1, x2, y2); }
    void fillRect(double x, double y, double w, double h) override { to_.fillRect(x, y, w, h); }
    void drawRect(double x, double y, double w, double h) override { to_.drawRect(x, y, w, h); }
    void drawString(const QString& text, double x, double y) override { to_.drawString(text, x, y); }
    void drawPicture(const GTPicture& picture, double x, double y) override { to_.drawPicture(picture, x, y); }
    void drawShape(const GTShape& shape, double x, double y) override { to_.drawShape(shape, x, y); }

private:
    GTGraphics& to_;
};

// A 1 x 1 surface that serves to measure text where no surface is at hand.
// Tests replace the factory with one whose measures are known.
using GTScratchFactory = std::function<std::unique_ptr<GTGraphics>()>;
std::unique_ptr<GTGraphics> GTNewScratchGraphics();
void GTSetScratchFactory(GTScratchFactory factory);  // empty: the QPainter one
