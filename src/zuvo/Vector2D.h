// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A 2D point and vector value.
#include <cmath>
#include <string>

#include "zuvo/Value.h"

namespace zuvo {

class Vector2D {
public:
    double x = 0, y = 0;

    static const Vector2D XAXIS;
    static const Vector2D YAXIS;

    constexpr Vector2D() = default;
    constexpr Vector2D(double x, double y) : x(x), y(y) {}

    double length() const { return std::sqrt(x * x + y * y); }
    double lengthSquared() const { return x * x + y * y; }
    Vector2D add(const Vector2D& v) const { return {x + v.x, y + v.y}; }
    Vector2D subtract(const Vector2D& v) const { return {x - v.x, y - v.y}; }
    void incrementBy(const Vector2D& v) {
        x += v.x;
        y += v.y;
    }
    void decrementBy(const Vector2D& v) {
        x -= v.x;
        y -= v.y;
    }
    void scaleBy(double factor) {
        x *= factor;
        y *= factor;
    }
    void negate() {
        x = -x;
        y = -y;
    }
    // Scales to length 1 and returns the old length (a zero vector becomes non-numbers).
    double normalize() {
        double len = length();
        x /= len;
        y /= len;
        return len;
    }
    double dotProduct(const Vector2D& v) const { return x * v.x + y * v.y; }
    double angleOf() const { return std::atan2(y, x); }
    Vector2D clone() const { return *this; }
    bool equals(const Vector2D& v) const { return x == v.x && y == v.y; }
    // Both differences strictly below the tolerance.
    bool nearEquals(const Vector2D& v, double tolerance) const {
        return std::fabs(x - v.x) < tolerance && std::fabs(y - v.y) < tolerance;
    }
    Vector2D interpolateTo(const Vector2D& dest, double factor) const {
        return {x + (dest.x - x) * factor, y + (dest.y - y) * factor};
    }
    std::string toString() const { return "Vector2D(" + numberToString(x) + "," + numberToString(y) + ")"; }

    // Conversions to a 2D point type {x, y} and a 3D vector type {x, y, z} with z = 0.
    template <class Point> Point toPoint() const { return Point{x, y}; }
    template <class Vector3> Vector3 toVector3D() const { return Vector3{x, y, 0.0}; }

    // Not normalised: atan2(b) - atan2(a).
    static double angleBetween(const Vector2D& a, const Vector2D& b) {
        return std::atan2(b.y, b.x) - std::atan2(a.y, a.x);
    }
    static double distance(const Vector2D& a, const Vector2D& b) { return a.subtract(b).length(); }
    static double distanceSqr(const Vector2D& a, const Vector2D& b) { return a.subtract(b).lengthSquared(); }

    bool operator==(const Vector2D& v) const { return equals(v); }
};

inline const Vector2D Vector2D::XAXIS{1, 0};
inline const Vector2D Vector2D::YAXIS{0, 1};

} // namespace zuvo
