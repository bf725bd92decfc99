// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stroke a finger leaves in the trace game, from one dot reached to the next: a line eased
// toward the finger (each new point goes half way from the last one to the finger, so jitter
// and sharp corners come out rounded), points closer than a step to the last one skipped, and
// a turn sharper than SHARP_TURN begun as a new piece at the corner, so a stroke that doubles
// back never draws a spike. Each piece is drawn twice: the line itself, and beneath it a wider
// faint line of the same colour that softens its edge.
//
// The pieces of one stroke share its capacity: when they hold MaxPoints together the stroke is
// full and takes no more points.
#include <cstdint>
#include <memory>
#include <vector>

namespace glim {
class GlimLine;
class GlimObjectContainer;
} // namespace glim

namespace kiwabi {

class TraceStroke {
public:
    static constexpr double EASE = 0.5;        // share of the way to the finger each point goes
    static constexpr double MIN_STEP = 1.5;    // units between points
    static constexpr double SHARP_TURN = -0.2; // cosine of the turn that begins a new piece (about 100°)
    static constexpr double HALO_EXTRA = 3;    // the faint line is this much wider
    static constexpr double HALO_ALPHA = 0.35;

    TraceStroke(std::shared_ptr<glim::GlimObjectContainer> lines, std::shared_ptr<glim::GlimObjectContainer> halos,
                unsigned maxPoints, double width, std::uint32_t colour);

    // A new stroke; the one before stays as drawn.
    void begin();
    // The stroke begun again: its pieces go.
    void restart();
    // The next point: eased toward (x, y) unless exact (the first point of a stroke always is).
    // False when the stroke is full or the point was skipped.
    bool moveTo(double x, double y, bool exact = false);
    bool full() const;
    unsigned numPoints() const;
    // The piece that grows now (none before the first begin).
    const std::shared_ptr<glim::GlimLine>& current() const { return Current; }

private:
    void addPiece(unsigned capacity);
    bool add(double x, double y);

    std::shared_ptr<glim::GlimObjectContainer> Lines, Halos;
    unsigned MaxPoints;
    double Width;
    std::uint32_t Colour;
    std::vector<std::shared_ptr<glim::GlimLine>> Pieces, HaloPieces; // of this stroke
    std::shared_ptr<glim::GlimLine> Current, CurrentHalo;
    unsigned Earlier = 0; // points in this stroke's pieces before the current one
    bool HasLast = false, HasDir = false;
    double LastX = 0, LastY = 0, DirX = 0, DirY = 0;
};

} // namespace kiwabi
