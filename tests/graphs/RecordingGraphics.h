#pragma once
// A drawing surface that records what is drawn on it, with text measures that a
// test can work out by hand: at size s the ascent is 0.75 s, the line height s
// and every character s / 2 wide (at size 12: ascent 9, line 12, 6 per character).
#include <QString>
#include <QStringList>
#include <cmath>
#include <memory>
#include <vector>

#include "graphs/GTGraphics.h"

struct RecordedOp {
    QString kind;            // line, fill, rect, string, picture, shape
    std::vector<double> v;   // the numbers of the call
    QString text;
    QColor color;            // the drawing colour at the call
    double penWidth = 0, penHeight = 0;
    QString font;
    double size = 0;
    std::vector<GTShape> shapes;  // picture: its shapes; shape: the one shape
};

class RecordingGraphics : public GTGraphics {
public:
    RecordingGraphics(double width = 1, double height = 1) : width_(width), height_(height) {}

    static double ascentAt(double size) { return 0.75 * size; }
    static double widthOf(const QString& t, double size) { return double(t.size()) * size / 2; }

    QColor foreColor() const override { return color_; }
    void setForeColor(const QColor& c) override { color_ = c; }
    double penWidth() const override { return penWidth_; }
    double penHeight() const override { return penHeight_; }
    void setPenWidth(double w) override { penWidth_ = w; }
    void setPenHeight(double h) override { penHeight_ = h; }
    void setTextFont(const QString& name) override { font_ = name; }
    void setTextSize(float size) override { size_ = size; }
    double textAscent() const override { return ascentAt(size_); }
    double textHeight() const override { return size_; }
    double stringWidth(const QString& t) const override { return widthOf(t, size_); }
    double width() const override { return width_; }
    double height() const override { return height_; }
    void drawLine(double x1, double y1, double x2, double y2) override { record("line", {x1, y1, x2, y2}); }
    void fillRect(double x, double y, double w, double h) override { record("fill", {x, y, w, h}); }
    void drawRect(double x, double y, double w, double h) override { record("rect", {x, y, w, h}); }
    void drawString(const QString& t, double x, double y) override { record("string", {x, y}, t); }
    void drawPicture(const GTPicture& p, double x, double y) override {
        record("picture", {x, y, p.width(), p.height()});
        ops.back().shapes = p.shapes();
    }
    void drawShape(const GTShape& s, double x, double y) override {
        record("shape", {x, y});
        ops.back().shapes = {s};
    }

    // The calls of one kind, their numbers written out ("50 300 450 300"; a
    // string's text follows its position: "12.0@47,316").
    QStringList calls(const QString& kind) const {
        QStringList out;
        for (const RecordedOp& op : ops) {
            if (op.kind != kind) continue;
            if (kind == QLatin1String("string")) out << op.text + QLatin1Char('@') + num(op.v[0]) + QLatin1Char(',') + num(op.v[1]);
            else out << join(op.v);
        }
        return out;
    }
    std::vector<RecordedOp> of(const QString& kind) const {
        std::vector<RecordedOp> out;
        for (const RecordedOp& op : ops)
            if (op.kind == kind) out.push_back(op);
        return out;
    }

    static QString num(double v) { return QString::number(v, 'g', 12); }
    static QString join(const std::vector<double>& v) {
        QStringList parts;
        for (double d : v) parts << num(d);
        return parts.join(QLatin1Char(' '));
    }

    std::vector<RecordedOp> ops;

private:
    void record(const char* kind, std::vector<double> v, const QString& text = {}) {
        RecordedOp op;
        op.kind = QLatin1String(kind);
        op.v = std::move(v);
        op.text = text;
        op.color = color_;
        op.penWidth = penWidth_;
        op.penHeight = penHeight_;
        op.font = font_;
        op.size = size_;
        ops.push_back(std::move(op));
    }

    double width_, height_;
    QColor color_ = Qt::black;
    double penWidth_ = 1, penHeight_ = 1;
    QString font_ = QStringLiteral("System");
    double size_ = 12;
};

// Shapes of a picture written out by kind: a segment "x y x2 y2", an oval or
// rectangle "x y w h", a text "text@x,y".
inline QStringList shapeCalls(const std::vector<GTShape>& shapes, GTShape::Kind kind) {
    QStringList out;
    for (const GTShape& s : shapes) {
        if (s.kind != kind) continue;
        if (kind == GTShape::Segment) out << RecordingGraphics::join({s.x, s.y, s.x2, s.y2});
        else if (kind == GTShape::Text) out << s.text + QLatin1Char('@') + RecordingGraphics::num(s.x) + QLatin1Char(',') + RecordingGraphics::num(s.y);
        else out << RecordingGraphics::join({s.x, s.y, s.width, s.height});
    }
    return out;
}
