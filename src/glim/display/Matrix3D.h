// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A 4×4 matrix for column vectors: p' = M × p. m[row * 4 + col]. Only what the 2D engine
// needs: z passes through unchanged.
#include <array>
#include <cmath>

namespace glim {

struct Matrix3D {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix3D identity() { return {}; }
    static Matrix3D translation(double x, double y, double z = 0) {
        Matrix3D r;
        r.m[3] = x;
        r.m[7] = y;
        r.m[11] = z;
        return r;
    }
    static Matrix3D scale(double x, double y, double z = 1) {
        Matrix3D r;
        r.m[0] = x;
        r.m[5] = y;
        r.m[10] = z;
        return r;
    }
    // About the z axis; positive turns clockwise on a y-down screen.
    static Matrix3D rotationDegrees(double degrees) {
        double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
        if (degrees == 90 || degrees == -270)
            c = 0, s = 1; // exact quarter turns
        else if (degrees == -90 || degrees == 270)
            c = 0, s = -1;
        else if (degrees == 180 || degrees == -180)
            c = -1, s = 0;
        Matrix3D r;
        r.m[0] = c;
        r.m[1] = -s;
        r.m[4] = s;
        r.m[5] = c;
        return r;
    }
    // this × o: o is applied to a point first.
    Matrix3D operator*(const Matrix3D& o) const {
        Matrix3D r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                double v = 0;
                for (int k = 0; k < 4; ++k) v += m[i * 4 + k] * o.m[k * 4 + j];
                r.m[i * 4 + j] = v;
            }
        return r;
    }
    void transform(double x, double y, double& ox, double& oy) const {
        ox = m[0] * x + m[1] * y + m[3];
        oy = m[4] * x + m[5] * y + m[7];
    }
    bool operator==(const Matrix3D&) const = default;
};

} // namespace glim
