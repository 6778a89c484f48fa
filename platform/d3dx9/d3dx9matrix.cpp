// Matrix operations of the D3DX maths: row vectors, so a point p becomes
// p * M and M1 * M2 applies M1 first.
#include "d3dx9math.h"

D3DXMATRIX::D3DXMATRIX(const float* p)
{
    for (int i = 0; i < 16; ++i)
        m[i / 4][i % 4] = p[i];
}

D3DXMATRIX::D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
                       float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44)
{
    const float values[16] = {f11, f12, f13, f14, f21, f22, f23, f24, f31, f32, f33, f34, f41, f42, f43, f44};
    *this = D3DXMATRIX(values);
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& o) { return *D3DXMatrixMultiply(this, this, &o); }

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& o)
{
    for (int i = 0; i < 16; ++i)
        (&_11)[i] += (&o._11)[i];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& o)
{
    for (int i = 0; i < 16; ++i)
        (&_11)[i] -= (&o._11)[i];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(float f)
{
    for (int i = 0; i < 16; ++i)
        (&_11)[i] *= f;
    return *this;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& o) const
{
    D3DXMATRIX r;
    return *D3DXMatrixMultiply(&r, this, &o);
}

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& o) const { return D3DXMATRIX(*this) += o; }
D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& o) const { return D3DXMATRIX(*this) -= o; }
D3DXMATRIX D3DXMATRIX::operator*(float f) const { return D3DXMATRIX(*this) *= f; }

bool D3DXMATRIX::operator==(const D3DXMATRIX& o) const
{
    for (int i = 0; i < 16; ++i) {
        if ((&_11)[i] != (&o._11)[i])
            return false;
    }
    return true;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* m)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return *m == identity;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
    }
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m->m[j][i];
    }
    *out = r;
    return out;
}

namespace {

// Cofactor expansion with the 2x2 minors of the lower two rows shared.
struct Cofactors {
    float c[4][4];
    float determinant;

    explicit Cofactors(const D3DXMATRIX& m)
    {
        const float(*a)[4] = m.m;
        float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
        float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
        float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
        float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
        float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
        float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
        float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
        float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
        float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
        float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
        float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
        float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
        determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
        // Adjugate, row by row.
        float adj[16] = {
            a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3,  -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3,
            a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3,  -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3,
            -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1, a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1,
            -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1, a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1,
            a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0,  -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0,
            a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0,  -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0,
            -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0, a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0,
            -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0, a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0,
        };
        for (int i = 0; i < 16; ++i)
            c[i / 4][i % 4] = adj[i];
    }
};

} // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m) { return Cofactors(*m).determinant; }

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m)
{
    Cofactors cof(*m);
    if (determinant)
        *determinant = cof.determinant;
    if (cof.determinant == 0.0f || !std::isfinite(cof.determinant))
        return nullptr;
    float inv = 1.0f / cof.determinant;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            out->m[i][j] = cof.c[i][j] * inv;
    }
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    D3DXMatrixIdentity(out);
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz)
{
    D3DXMatrixIdentity(out);
    out->_11 = sx;
    out->_22 = sy;
    out->_33 = sz;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle)
{
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *out = D3DXMATRIX(t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0, t * v.x * v.y - s * v.z,
                      t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0, t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x,
                      t * v.z * v.z + c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q)
{
    float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0, 2 * (x * y - z * w),
                      1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0, 2 * (x * z + y * w), 2 * (y * z - x * w),
                      1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll)
{
    D3DXMATRIX r, p, y;
    D3DXMatrixRotationZ(&r, roll);
    D3DXMatrixRotationX(&p, pitch);
    D3DXMatrixRotationY(&y, yaw);
    *out = r * p * y;
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up)
{
    D3DXVECTOR3 zaxis, xaxis, yaxis;
    D3DXVECTOR3 forward = *at - *eye;
    D3DXVec3Normalize(&zaxis, &forward);
    D3DXVec3Cross(&xaxis, up, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z, zaxis.z, 0,
                      -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye), -D3DXVec3Dot(&zaxis, eye), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf)
{
    float yScale = 1.0f / std::tan(fovy / 2.0f);
    float xScale = yScale / aspect;
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf)
{
    *out = D3DXMATRIX(2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 1.0f / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane)
{
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, plane);
    float a = p.a, b = p.b, c = p.c, d = p.d;
    *out = D3DXMATRIX(1 - 2 * a * a, -2 * b * a, -2 * c * a, 0, -2 * a * b, 1 - 2 * b * b, -2 * c * b, 0, -2 * a * c,
                      -2 * b * c, 1 - 2 * c * c, 0, -2 * a * d, -2 * b * d, -2 * c * d, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixTransformation(D3DXMATRIX* out, const D3DXVECTOR3* scalingCenter,
                                     const D3DXQUATERNION* scalingRotation, const D3DXVECTOR3* scaling,
                                     const D3DXVECTOR3* rotationCenter, const D3DXQUATERNION* rotation,
                                     const D3DXVECTOR3* translation)
{
    D3DXVECTOR3 sc = scalingCenter ? *scalingCenter : D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 rc = rotationCenter ? *rotationCenter : D3DXVECTOR3(0, 0, 0);
    D3DXMATRIX m, step;
    // Scaling about its centre and in its own frame: Tsc^-1 Rsr^-1 S Rsr Tsc.
    D3DXMatrixTranslation(&m, -sc.x, -sc.y, -sc.z);
    D3DXMATRIX sr, srInverse;
    if (scalingRotation) {
        D3DXMatrixRotationQuaternion(&sr, scalingRotation);
        D3DXMatrixTranspose(&srInverse, &sr);
        m *= srInverse;
    }
    if (scaling)
        m *= *D3DXMatrixScaling(&step, scaling->x, scaling->y, scaling->z);
    if (scalingRotation)
        m *= sr;
    m *= *D3DXMatrixTranslation(&step, sc.x - rc.x, sc.y - rc.y, sc.z - rc.z);
    if (rotation)
        m *= *D3DXMatrixRotationQuaternion(&step, rotation);
    m *= *D3DXMatrixTranslation(&step, rc.x, rc.y, rc.z);
    if (translation)
        m *= *D3DXMatrixTranslation(&step, translation->x, translation->y, translation->z);
    *out = m;
    return out;
}
