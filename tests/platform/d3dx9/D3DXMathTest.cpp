// The D3DX maths against values worked out by hand: row vectors, translation
// in the fourth row, left-handed projections.
#include <d3dx9math.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kEps = 1e-5f;

void ExpectMatrix(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float eps = kEps)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], eps) << "element " << i / 4 + 1 << i % 4 + 1;
}

void ExpectVector(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float eps = kEps)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

struct TransformCase {
    const char* name;
    D3DXMATRIX matrix;
    D3DXVECTOR3 point;
    D3DXVECTOR3 coord; // expected point result
    D3DXVECTOR3 normal; // expected direction result
};

D3DXMATRIX Make(D3DXMATRIX* (*build)(D3DXMATRIX*, float), float angle)
{
    D3DXMATRIX m;
    return *build(&m, angle);
}

TEST(D3DXMath, TransformsMovePointsAndDirectionsAsRowVectors)
{
    const float half = D3DX_PI / 2;
    D3DXMATRIX translation, scaling, axis;
    D3DXMatrixTranslation(&translation, 1, 2, 3);
    D3DXMatrixScaling(&scaling, 2, 3, 4);
    D3DXVECTOR3 zAxis(0, 0, 2);
    D3DXMatrixRotationAxis(&axis, &zAxis, half);
    const TransformCase cases[] = {
        {"translation", translation, {1, 1, 1}, {2, 3, 4}, {1, 1, 1}},
        {"scaling", scaling, {1, 1, 1}, {2, 3, 4}, {2, 3, 4}},
        // Left-handed turns: x about z goes to y, y about x goes to z, z about y goes to x.
        {"rotation z", Make(D3DXMatrixRotationZ, half), {1, 0, 0}, {0, 1, 0}, {0, 1, 0}},
        {"rotation x", Make(D3DXMatrixRotationX, half), {0, 1, 0}, {0, 0, 1}, {0, 0, 1}},
        {"rotation y", Make(D3DXMatrixRotationY, half), {0, 0, 1}, {1, 0, 0}, {1, 0, 0}},
        {"axis z (not unit)", axis, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}},
        {"translation then rotation", translation * Make(D3DXMatrixRotationZ, half), {0, 0, 0}, {-2, 1, 3}, {0, 0, 0}},
    };
    for (const TransformCase& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXVECTOR3 out;
        ExpectVector(*D3DXVec3TransformCoord(&out, &c.point, &c.matrix), c.coord);
        ExpectVector(*D3DXVec3TransformNormal(&out, &c.point, &c.matrix), c.normal);
    }
}

TEST(D3DXMath, TransformCoordDividesByW)
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._44 = 2;
    D3DXVECTOR3 p(2, 4, 6), out;
    ExpectVector(*D3DXVec3TransformCoord(&out, &p, &m), {1, 2, 3});
    D3DXVECTOR4 w;
    D3DXVec3Transform(&w, &p, &m);
    EXPECT_FLOAT_EQ(w.w, 2);
}

TEST(D3DXMath, YawPitchRollAppliesRollThenPitchThenYaw)
{
    D3DXMATRIX ypr, expected, r, p, y;
    D3DXMatrixRotationYawPitchRoll(&ypr, 0.3f, 0.5f, 0.7f);
    expected = *D3DXMatrixRotationZ(&r, 0.7f) * *D3DXMatrixRotationX(&p, 0.5f) * *D3DXMatrixRotationY(&y, 0.3f);
    ExpectMatrix(ypr, expected);

    D3DXQUATERNION q;
    D3DXMATRIX fromQuaternion;
    D3DXQuaternionRotationYawPitchRoll(&q, 0.3f, 0.5f, 0.7f);
    ExpectMatrix(*D3DXMatrixRotationQuaternion(&fromQuaternion, &q), expected);
}

TEST(D3DXMath, InverseUndoesAndRefusesSingular)
{
    D3DXMATRIX m, r, inverse, product, identity;
    D3DXMatrixRotationYawPitchRoll(&r, 0.4f, -0.2f, 1.1f);
    D3DXMatrixScaling(&m, 2, 0.5f, 3);
    m *= r;
    m._41 = 5;
    m._42 = -7;
    m._43 = 9;
    float determinant = 0;
    ASSERT_NE(D3DXMatrixInverse(&inverse, &determinant, &m), nullptr);
    EXPECT_NEAR(determinant, 3.0f, 1e-4f);
    ExpectMatrix(*D3DXMatrixMultiply(&product, &m, &inverse), *D3DXMatrixIdentity(&identity), 1e-5f);

    D3DXMATRIX singular;
    D3DXMatrixScaling(&singular, 1, 0, 1);
    D3DXMATRIX untouched = identity;
    EXPECT_EQ(D3DXMatrixInverse(&untouched, nullptr, &singular), nullptr);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&untouched));
}

TEST(D3DXMath, PerspectiveAndOrthographicProjectionsHaveTheirTerms)
{
    D3DXMATRIX p;
    D3DXMatrixPerspectiveFovLH(&p, D3DX_PI / 2, 2.0f, 1.0f, 101.0f);
    // cot(45 degrees) = 1; zf / (zf - zn) = 1.01; -zn * zf / (zf - zn) = -1.01.
    ExpectMatrix(p, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0));
    D3DXVECTOR3 nearPoint(0, 0, 1), farPoint(0, 0, 101), out;
    EXPECT_NEAR(D3DXVec3TransformCoord(&out, &nearPoint, &p)->z, 0.0f, kEps);
    EXPECT_NEAR(D3DXVec3TransformCoord(&out, &farPoint, &p)->z, 1.0f, kEps);

    D3DXMATRIX o;
    D3DXMatrixOrthoLH(&o, 4, 2, 2, 10);
    ExpectMatrix(o, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.125f, 0, 0, 0, -0.25f, 1));
}

TEST(D3DXMath, LookAtLooksDownPositiveZOfView)
{
    D3DXVECTOR3 eye(0, -10, 0), at(0, 0, 0), up(0, 0, 1);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // Looking along +y with z up, left-handed: right is world -x, up is world z.
    ExpectMatrix(view, D3DXMATRIX(-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 10, 1));
}

TEST(D3DXMath, ReflectMirrorsAcrossPlane)
{
    D3DXPLANE plane(0, 0, 2, -4); // z = 2, not normalised
    D3DXMATRIX m;
    D3DXMatrixReflect(&m, &plane);
    D3DXVECTOR3 p(1, 2, 5), out;
    ExpectVector(*D3DXVec3TransformCoord(&out, &p, &m), {1, 2, -1});
}

TEST(D3DXMath, PlanesFromPointsNormalsAndTransforms)
{
    D3DXVECTOR3 a(0, 0, 1), b(1, 0, 1), c(0, 1, 1);
    D3DXPLANE p;
    D3DXPlaneFromPoints(&p, &a, &b, &c);
    EXPECT_EQ(p, D3DXPLANE(0, 0, 1, -1));
    D3DXVECTOR3 above(5, 5, 3);
    EXPECT_FLOAT_EQ(D3DXPlaneDotCoord(&p, &above), 2);

    D3DXVECTOR3 point(1, 2, 3), normal(0, 2, 0);
    D3DXPlaneFromPointNormal(&p, &point, &normal);
    EXPECT_EQ(p, D3DXPLANE(0, 2, 0, -4));
    D3DXPlaneNormalize(&p, &p);
    EXPECT_EQ(p, D3DXPLANE(0, 1, 0, -2));

    // Moving the plane y = 2 up by 3 takes the inverse transpose of the move.
    D3DXMATRIX move, inverse, inverseTranspose;
    D3DXMatrixTranslation(&move, 0, 3, 0);
    D3DXMatrixInverse(&inverse, nullptr, &move);
    D3DXMatrixTranspose(&inverseTranspose, &inverse);
    D3DXPlaneTransform(&p, &p, &inverseTranspose);
    EXPECT_EQ(p, D3DXPLANE(0, 1, 0, -5));

    D3DXVECTOR3 from(0, 0, 0), to(0, 10, 0), hit;
    ASSERT_NE(D3DXPlaneIntersectLine(&hit, &p, &from, &to), nullptr);
    ExpectVector(hit, {0, 5, 0});
    D3DXVECTOR3 sideways(10, 0, 0);
    EXPECT_EQ(D3DXPlaneIntersectLine(&hit, &p, &from, &sideways), nullptr);
}

TEST(D3DXMath, QuaternionsComposeInApplicationOrder)
{
    D3DXVECTOR3 zAxis(0, 0, 1), xAxis(1, 0, 0);
    D3DXQUATERNION qz, qx, both, half;
    D3DXQuaternionRotationAxis(&qz, &zAxis, D3DX_PI / 2);
    D3DXQuaternionRotationAxis(&qx, &xAxis, D3DX_PI / 2);
    D3DXQuaternionMultiply(&both, &qz, &qx);
    D3DXMATRIX fromQuaternion, rz, rx;
    D3DXMatrixRotationQuaternion(&fromQuaternion, &both);
    ExpectMatrix(fromQuaternion, *D3DXMatrixRotationZ(&rz, D3DX_PI / 2) * *D3DXMatrixRotationX(&rx, D3DX_PI / 2));

    D3DXQUATERNION back;
    D3DXQuaternionRotationMatrix(&back, &fromQuaternion);
    EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&back, &both)), 1.0f, kEps);

    D3DXQUATERNION identity;
    D3DXQuaternionIdentity(&identity);
    D3DXQuaternionSlerp(&half, &identity, &qz, 0.5f);
    D3DXQUATERNION expected;
    D3DXQuaternionRotationAxis(&expected, &zAxis, D3DX_PI / 4);
    EXPECT_NEAR(half.z, expected.z, kEps);
    EXPECT_NEAR(half.w, expected.w, kEps);
}

TEST(D3DXMath, TransformationScalesAboutCentresThenTurnsThenMoves)
{
    D3DXVECTOR3 scaling(2, 2, 0), centre(1, 1, 0), offset(10, 0, 0);
    D3DXVECTOR3 zAxis(0, 0, 1);
    D3DXQUATERNION turn;
    D3DXQuaternionRotationAxis(&turn, &zAxis, D3DX_PI / 2);
    D3DXMATRIX m;
    D3DXMatrixTransformation(&m, nullptr, nullptr, &scaling, &centre, &turn, &offset);
    // (1, 0) scales to (2, 0), turns about (1, 1) to (2, 2), moves to (12, 2).
    D3DXVECTOR3 p(1, 0, 0), out;
    ExpectVector(*D3DXVec3TransformCoord(&out, &p, &m), {12, 2, 0});
}

TEST(D3DXMath, VectorsNormaliseCrossAndProject)
{
    D3DXVECTOR3 v(3, 0, 4), out;
    ExpectVector(*D3DXVec3Normalize(&out, &v), {0.6f, 0, 0.8f});
    D3DXVECTOR3 zero(0, 0, 0);
    ExpectVector(*D3DXVec3Normalize(&out, &zero), {0, 0, 0});
    D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
    ExpectVector(*D3DXVec3Cross(&out, &x, &y), {0, 0, 1});
    EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 5);

    D3DVIEWPORT9 viewport = {0, 0, 640, 480, 0, 1};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXVECTOR3 corner(1, 1, 0.5f);
    ExpectVector(*D3DXVec3Project(&out, &corner, &viewport, &identity, &identity, &identity), {640, 0, 0.5f});
}

TEST(D3DXMath, ColoursPackByTheClampingRule)
{
    struct {
        D3DXCOLOR colour;
        D3DCOLOR packed;
    } const cases[] = {
        {{1, 1, 1, 1}, 0xffffffff},
        {{0.5f, 1.2f, -0.1f, 1}, 0xff80ff00},
        {{0.2f, 0.4f, 0.6f, 0.0f}, 0x00336699},
        {{0.001f, 0.999f, 10.0f, 0.5f}, 0x8000ffff},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<D3DCOLOR>(c.colour), c.packed) << std::hex << c.packed;
    D3DXCOLOR back(0x80ff0000u);
    EXPECT_FLOAT_EQ(back.r, 1.0f);
    EXPECT_NEAR(back.a, 128 / 255.0f, kEps);

    D3DXCOLOR lerp, a(0, 0, 0, 0), b(1, 2, 3, 4);
    D3DXColorLerp(&lerp, &a, &b, 0.25f);
    EXPECT_EQ(lerp, D3DXCOLOR(0.25f, 0.5f, 0.75f, 1));
}

} // namespace
