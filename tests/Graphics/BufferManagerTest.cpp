/*
 * Checks how vertex and index pools pack managed buffers into shared Direct3D buffers, against a
 * fake device that records created sizes, locks and bytes. A test fills managed buffers through
 * Lock(true) and calls Update on one of them; that brings its whole pool up to date, so
 * expectations often look at a neighbour of the updated buffer. The pools are singletons and
 * CDeviceStateManager keeps the memory counters, buffer lists and device reset, so the fixture
 * removes both pools after a test.
 */
#include "Graphics/BufferManager.h"
#include "MemoryStorage.h"
#include "RecordingDevice.h"

#include <gtest/gtest.h>

namespace {

// Position and normal take 12 bytes each and one texture coordinate pair 8, which gives the stride
// of 32 behind the offsets below.
constexpr DWORD Fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1; // 32 bytes

class BufferManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDeviceStateManager::Instance()->SetDevice(&m_Device);
        m_uTotal = CDeviceStateManager::Instance()->m_uTotalMemory;
    }
    void TearDown() override
    {
        // The pools go first, while the device is still set: their release has to bring the memory
        // total back to the figure noted in SetUp before the two are compared.
        CVertexBufferManager::DeleteInstance();
        CIndexBufferManager::DeleteInstance();
        EXPECT_EQ(CDeviceStateManager::Instance()->m_uTotalMemory, m_uTotal);
        CDeviceStateManager::Instance()->m_VertexBuffers.clear();
        CDeviceStateManager::Instance()->m_IndexBuffers.clear();
        CDeviceStateManager::Instance()->SetDevice(nullptr);
    }

    // Makes a managed buffer whose bytes all equal fill, so a byte in the Direct3D buffer tells
    // where it came from. Nothing is uploaded until an Update. Don't pass a count of 0: Lock
    // returns null for an empty buffer and memset would get that pointer.
    std::shared_ptr<CManagedVertexBuffer> Vertices(UINT count, BYTE fill, DWORD usage = 0)
    {
        auto buffer =
            CVertexBufferManager::Instance()->CreateBuffer(count * 32, Fvf, usage, D3DPOOL_DEFAULT, false, "v");
        std::memset(buffer->Lock(true), fill, count * 32);
        return buffer;
    }

    static const BYTE* Bytes(IDirect3DVertexBuffer9* buffer)
    {
        return static_cast<CFakeVertexBuffer*>(buffer)->m_Data.data();
    }

    CRecordingDevice m_Device;
    uint32_t m_uTotal = 0;
};

TEST_F(BufferManagerTest, BuffersOfOneFormatShareADirect3DBuffer)
{
    auto first = Vertices(10, 1);
    auto second = Vertices(5, 2);
    EXPECT_EQ(first->GetElementSize(), 32u);
    EXPECT_EQ(first->GetBuffer(), nullptr); // nothing before the first update
    // Updating the second buffer also uploads the first. Its 10 vertices of 32 bytes fill bytes 0
    // to 319, so the second starts at 320, and bytes 319 and 320 lie on either side of the border.
    second->Update();
    ASSERT_NE(second->GetBuffer(), nullptr);
    EXPECT_EQ(first->GetBuffer(), second->GetBuffer());
    EXPECT_EQ(first->GetOffset(), 0u);
    EXPECT_EQ(second->GetOffset(), 320u);
    EXPECT_EQ(Bytes(second->GetBuffer())[320], 2);
    EXPECT_EQ(Bytes(second->GetBuffer())[319], 1);
    // One growth step of 5000 vertices.
    EXPECT_EQ(m_Device.m_CreatedBufferSizes, std::vector<UINT>{160000});
    EXPECT_EQ(CDeviceStateManager::Instance()->m_uVertexBufferMemory, 160000u);
}

TEST_F(BufferManagerTest, WithoutStreamOffsetsEachBufferStandsAlone)
{
    // With this capability off, a buffer cannot be drawn from an offset, so each one must start at
    // 0 in a Direct3D buffer of its own.
    m_Device.m_bStreamOffset = false;
    auto first = Vertices(10, 1);
    auto second = Vertices(5, 2);
    first->Update();
    second->Update();
    EXPECT_NE(first->GetBuffer(), second->GetBuffer());
    EXPECT_EQ(second->GetOffset(), 0u);
    EXPECT_TRUE(second->IsOwnBuffer());
}

TEST_F(BufferManagerTest, IndexBuffersGrowInStepsAndSplitAtAMillion)
{
    // Sizes are in bytes, growth in steps of 40000 indices. 200 bytes are 100 indices and get one
    // step, 80000 bytes. 80000 bytes fill a step exactly and already get the second, 160000 bytes.
    struct Case {
        UINT bytes;
        UINT created;
    } cases[] = {{200, 80000}, {80000, 160000}};
    for (const Case& c : cases) {
        auto indices =
            CIndexBufferManager::Instance()->CreateBuffer(c.bytes, D3DFMT_INDEX16, 0, D3DPOOL_MANAGED, false, "i");
        indices->Update();
        EXPECT_EQ(m_Device.m_CreatedBufferSizes.back(), c.created);
        CIndexBufferManager::DeleteInstance();
    }
    // Together 600000 and 500000 indices would pass the limit of 1000000, so the second request
    // opens another pool. The third, 400000, brings the first to exactly 1000000, which still
    // fits. The second pool also has room for it, so the result depends on trying the first one
    // first.
    auto big =
        CIndexBufferManager::Instance()->CreateBuffer(600000 * 2, D3DFMT_INDEX16, 0, D3DPOOL_DEFAULT, false, "a");
    auto more =
        CIndexBufferManager::Instance()->CreateBuffer(500000 * 2, D3DFMT_INDEX16, 0, D3DPOOL_DEFAULT, false, "b");
    auto fits =
        CIndexBufferManager::Instance()->CreateBuffer(400000 * 2, D3DFMT_INDEX16, 0, D3DPOOL_DEFAULT, false, "c");
    EXPECT_EQ(CIndexBufferManager::Instance()->GetBufferInfos().size(), 2u);
    big->Update();
    more->Update();
    fits->Update();
    EXPECT_EQ(big->GetBuffer(), fits->GetBuffer());
    EXPECT_NE(big->GetBuffer(), more->GetBuffer());
    EXPECT_EQ(more->GetElementSize(), 2u);
}

TEST_F(BufferManagerTest, StaticBuffersUploadOnlyTheChangedRange)
{
    auto first = Vertices(10, 1);
    auto second = Vertices(10, 2);
    auto third = Vertices(10, 3);
    third->Update();
    auto* shared = static_cast<CFakeVertexBuffer*>(third->GetBuffer());
    shared->m_Locks.clear();
    std::memset(second->Lock(true), 7, 320);
    second->Update();
    ASSERT_EQ(shared->m_Locks.size(), 1u);
    EXPECT_EQ(shared->m_Locks[0].offset, 320u);
    EXPECT_EQ(shared->m_Locks[0].size, 320u);
    EXPECT_EQ(shared->m_Data[320], 7);
    second->Update(); // up to date: nothing
    EXPECT_EQ(shared->m_Locks.size(), 1u);

    // Usage keeps pools apart, so the dynamic buffer lands in another Direct3D buffer. Its first
    // upload replaces the entire contents, which is what permits the discard flag.
    auto dynamic = Vertices(4, 9, D3DUSAGE_DYNAMIC);
    dynamic->Update();
    auto* own = static_cast<CFakeVertexBuffer*>(dynamic->GetBuffer());
    EXPECT_NE(own, shared);
    EXPECT_EQ(own->m_Locks.back().flags, DWORD(D3DLOCK_DISCARD));
}

TEST_F(BufferManagerTest, EachRunOfChangedBuffersIsWrittenOnItsOwnDynamicOrNot)
{
    // Five buffers of 64 bytes lie at 0, 64, 128, 192 and 256. Buffers 1 and 2 touch and merge
    // into one lock of 128 bytes from 64; buffer 4 gets 64 bytes from 256, and the one at 192
    // keeps its fill of 4.
    for (DWORD usage : {DWORD(0), DWORD(D3DUSAGE_DYNAMIC)}) {
        std::vector<std::shared_ptr<CManagedVertexBuffer>> buffers;
        for (BYTE fill = 1; fill <= 5; ++fill)
            buffers.push_back(Vertices(2, fill, usage));
        buffers[0]->Update();
        auto* shared = static_cast<CFakeVertexBuffer*>(buffers[0]->GetBuffer());
        shared->m_Locks.clear();
        std::memset(buffers[1]->Lock(true), 7, 64);
        std::memset(buffers[2]->Lock(true), 8, 64);
        std::memset(buffers[4]->Lock(true), 9, 64);
        buffers[4]->Update();
        // Members 1 and 2 together, then member 4; member 3 is not rewritten.
        ASSERT_EQ(shared->m_Locks.size(), 2u);
        EXPECT_EQ(shared->m_Locks[0].offset, 64u);
        EXPECT_EQ(shared->m_Locks[0].size, 128u);
        EXPECT_EQ(shared->m_Locks[1].offset, 256u);
        EXPECT_EQ(shared->m_Locks[1].size, 64u);
        for (const auto& lock : shared->m_Locks)
            EXPECT_EQ(lock.flags, 0u); // a part of a dynamic buffer is not discarded
        EXPECT_EQ(shared->m_Data[64], 7);
        EXPECT_EQ(shared->m_Data[128], 8);
        EXPECT_EQ(shared->m_Data[192], 4);
        EXPECT_EQ(shared->m_Data[256], 9);
        CVertexBufferManager::DeleteInstance();
    }
}

TEST_F(BufferManagerTest, SharedBytesAreUploadedWithoutACopyUntilLocked)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>(96, uint8_t(6));
    auto before = Vertices(1, 1);
    auto shared = CVertexBufferManager::Instance()->CreateSharedBuffer(bytes, Fvf, 0, D3DPOOL_DEFAULT, false, "shared");
    EXPECT_TRUE(shared->IsShared());
    EXPECT_EQ(shared->GetSize(), 96u);
    EXPECT_EQ(shared->GetElementCount(), 3u);
    shared->Update();
    EXPECT_EQ(shared->GetOffset(), 32u);
    EXPECT_EQ(Bytes(shared->GetBuffer())[32], 6);
    EXPECT_EQ(Bytes(shared->GetBuffer())[127], 6);
    // A lock gives the managed buffer its own copy; the owner's bytes stay.
    auto* own = static_cast<uint8_t*>(shared->Lock(true));
    EXPECT_FALSE(shared->IsShared());
    EXPECT_EQ(own[95], 6);
    own[0] = 2;
    shared->Update();
    EXPECT_EQ(Bytes(shared->GetBuffer())[32], 2);
    EXPECT_EQ((*bytes)[0], 6);
    // After a reset the pool rebuilds from the copy it has.
    CDeviceStateManager::Instance()->ResetDevice(nullptr);
    // Updating the neighbour is enough to rebuild the pool. The value 2 shows that the private
    // copy is the source, because the original bytes hold 6.
    before->Update();
    EXPECT_EQ(Bytes(shared->GetBuffer())[32], 2);
}

// A mesh's 32-bit index list serves the pool as it is: narrowed on every
// upload to a 16-bit buffer, copied to a 32-bit one, also after a reset.
TEST_F(BufferManagerTest, SharedIndexListsAreWrittenInTheBufferFormatWithoutACopy)
{
    // 65535 is the largest 16-bit value and 300 needs two bytes, so a wrong width or a lost high
    // byte changes the result.
    auto list = std::make_shared<std::vector<uint32_t>>(std::vector<uint32_t>{0, 65535, 300, 4});
    for (const D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
        SCOPED_TRACE(format);
        const UINT width = format == D3DFMT_INDEX16 ? 2 : 4;
        auto before = CIndexBufferManager::Instance()->CreateBuffer(6 * width, format, 0, D3DPOOL_DEFAULT, false, "b");
        auto shared = CIndexBufferManager::Instance()->CreateSharedIndexBuffer(list, format, 0, "shared");
        EXPECT_TRUE(shared->IsShared());
        EXPECT_EQ(shared->GetSize(), 4 * width);
        EXPECT_EQ(shared->GetElementCount(), 4u);
        // Reads the indices back in the buffer's own width. The value starts at zero, so a 2-byte
        // copy fills the low half and leaves the rest zero on little-endian Windows. The buffer is
        // fetched anew on each call because a reset replaces it.
        auto written = [&] {
            std::vector<uint32_t> read(4);
            const BYTE* bytes =
                static_cast<CFakeIndexBuffer*>(shared->GetBuffer())->m_Data.data() + shared->GetOffset();
            for (size_t i = 0; i < 4; ++i) {
                uint32_t value = 0;
                std::memcpy(&value, bytes + i * width, width);
                read[i] = value;
            }
            return read;
        };
        const std::vector<uint32_t> expected = *list;
        shared->Update();
        EXPECT_EQ(shared->GetOffset(), 6 * width);
        EXPECT_EQ(written(), expected);
        CDeviceStateManager::Instance()->ResetDevice(nullptr);
        before->Update();
        ASSERT_NE(shared->GetBuffer(), nullptr);
        EXPECT_EQ(written(), expected);
        // A lock gives it its own copy, in the buffer's format; the list stays.
        auto* own = static_cast<BYTE*>(shared->Lock(true));
        EXPECT_FALSE(shared->IsShared());
        uint32_t last = 0;
        std::memcpy(&last, own + 3 * width, width);
        EXPECT_EQ(last, 4u);
        own[3 * width] = 9;
        shared->Update();
        EXPECT_EQ(written()[3], 9u);
        EXPECT_EQ((*list)[3], 4u);
        CIndexBufferManager::DeleteInstance();
    }
}

TEST_F(BufferManagerTest, ResetReleasesAndTheNextUpdateRebuildsAtTheSameOffsets)
{
    auto first = Vertices(10, 1);
    auto second = Vertices(10, 2);
    second->Update();
    CDeviceStateManager::Instance()->ResetDevice(nullptr);
    EXPECT_EQ(first->GetBuffer(), nullptr);
    EXPECT_EQ(second->GetBuffer(), nullptr);
    EXPECT_EQ(CDeviceStateManager::Instance()->m_uVertexBufferMemory, 0u);
    // Updating one buffer rebuilds both, since the managed copies survive the reset. The two
    // created sizes are one creation before the reset and one after.
    first->Update();
    ASSERT_NE(second->GetBuffer(), nullptr);
    EXPECT_EQ(second->GetOffset(), 320u);
    EXPECT_EQ(Bytes(second->GetBuffer())[320], 2);
    EXPECT_EQ(m_Device.m_CreatedBufferSizes.size(), 2u);
}

// The application deletes the pools at clean-up; what they made must not be
// handed out afterwards, nor stay listed in the render-device state.
TEST_F(BufferManagerTest, ReleasedBuffersAreNeitherHandedOutNorListed)
{
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    auto vertices = Vertices(10, 1);
    auto indices = CIndexBufferManager::Instance()->CreateBuffer(60, D3DFMT_INDEX16, 0, D3DPOOL_DEFAULT, false, "i");
    vertices->Update();
    indices->Update();
    EXPECT_EQ(states->m_VertexBuffers, std::vector<IDirect3DVertexBuffer9*>{vertices->GetBuffer()});
    EXPECT_EQ(states->m_IndexBuffers, std::vector<IDirect3DIndexBuffer9*>{indices->GetBuffer()});
    states->ResetDevice(nullptr);
    EXPECT_TRUE(states->m_VertexBuffers.empty());
    EXPECT_TRUE(states->m_IndexBuffers.empty());

    vertices->Update();
    indices->Update();
    ASSERT_NE(vertices->GetBuffer(), nullptr);
    // The test still holds the managed buffers when their pools go. Deleting a pool has to clear
    // their pointers, or they would hand out a released Direct3D buffer.
    CVertexBufferManager::DeleteInstance();
    CIndexBufferManager::DeleteInstance();
    EXPECT_EQ(vertices->GetBuffer(), nullptr);
    EXPECT_EQ(indices->GetBuffer(), nullptr);
    EXPECT_TRUE(states->m_VertexBuffers.empty());
    EXPECT_TRUE(states->m_IndexBuffers.empty());
    vertices->Update(); // its pool is gone: nothing to upload to
    EXPECT_EQ(vertices->GetBuffer(), nullptr);
}

TEST_F(BufferManagerTest, DroppedBuffersAreRemovedAndTheRestPacked)
{
    auto first = Vertices(10, 1);
    auto middle = Vertices(10, 2);
    auto last = Vertices(10, 3);
    last->Update();
    // Dropping the test's pointer is enough to have the buffer removed. The next Update packs the
    // rest: the last buffer moves from 640 to 320, its bytes are rewritten there, and the total
    // falls from 960 to 640.
    middle.reset();
    std::memset(first->Lock(true), 4, 320);
    first->Update();
    EXPECT_EQ(last->GetOffset(), 320u);
    EXPECT_EQ(Bytes(last->GetBuffer())[320], 3);
    EXPECT_EQ(Bytes(last->GetBuffer())[0], 4);
    EXPECT_EQ(CVertexBufferManager::Instance()->GetBufferInfos()[0]->totalBytes, 640u);
}

TEST_F(BufferManagerTest, FailedCreationIsLoggedAndRetried)
{
    m_Device.m_hrCreateBuffer = E_OUTOFMEMORY;
    auto indices = CIndexBufferManager::Instance()->CreateBuffer(64, D3DFMT_INDEX32, 0, D3DPOOL_DEFAULT, false, "i");
    CLogMark mark;
    // A failed creation leaves the buffer not up to date, which lets the second Update try again
    // without another Lock.
    indices->Update();
    EXPECT_EQ(indices->GetBuffer(), nullptr);
    EXPECT_FALSE(indices->IsUpToDate());
    EXPECT_EQ(mark.Text(), "FAILED to create buffer: CBufferManager<struct IDirect3DIndexBuffer9 *,enum "
                           "_D3DFORMAT,1000000,40000>::TBufferInfo::UpdateManagedBuffers (E_OUTOFMEMORY)\n");
    m_Device.m_hrCreateBuffer = D3D_OK;
    indices->Update();
    EXPECT_NE(indices->GetBuffer(), nullptr);
    EXPECT_EQ(indices->GetElementSize(), 4u);
}

TEST_F(BufferManagerTest, EmptyBuffersNeedNoLock)
{
    auto empty = CVertexBufferManager::Instance()->CreateBuffer(0, Fvf, 0, D3DPOOL_DEFAULT, false, "empty");
    EXPECT_EQ(empty->Lock(true), nullptr);
    empty->Update(); // nothing to hold: no Direct3D buffer, no lock
    EXPECT_EQ(empty->GetBuffer(), nullptr);
    // A buffer with content makes the pool create its Direct3D buffer. The empty one then shares
    // it but takes no room, so this one still starts at 0.
    auto next = Vertices(2, 5);
    next->Update();
    EXPECT_TRUE(empty->IsUpToDate());
    EXPECT_EQ(empty->GetBuffer(), next->GetBuffer());
    EXPECT_EQ(next->GetOffset(), 0u);
}

} // namespace
