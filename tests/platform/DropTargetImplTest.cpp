/*
 * Calls a drop target's COM methods directly, with a fake data object that counts its references
 * and the media it hands out. The target's text test and drop are scripted through public flags,
 * which lets the tests force refusals, special results and exceptions. A second group builds
 * DROPFILES blocks by hand and checks which lists are accepted and how many files they report.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/DropFiles.h"
#include "platform/DropTargetImpl.h"
#include "FakeDataObject.h"

namespace {

// A drop target whose text test and drop are set by the test.
class TestTarget : public platform::CDropTargetImpl<TestTarget> {
public:
    HWND m_hWnd = nullptr;
    bool acceptsText = false;
    bool throwOnText = false;
    bool throwOnDrop = false;
    HRESULT dropResult = S_OK;
    // Holds plain pointers without references, so the recorded drops don't disturb the reference
    // counts the tests check.
    std::vector<IDataObject*> drops;

    bool HasDroppableText(IDataObject*)
    {
        if (throwOnText)
            throw std::runtime_error("text");
        return acceptsText;
    }
    // The exception comes before the object is recorded and the effect is set, so a drop that
    // throws leaves both untouched.
    HRESULT OnDrop(IDataObject* data, DWORD* effect)
    {
        if (throwOnDrop)
            throw std::runtime_error("drop");
        drops.push_back(data);
        *effect = DROPEFFECT_COPY;
        return dropResult;
    }
};

const POINTL kPoint{10, 10};

// The target is a local object and its lifetime doesn't follow its references: AddRef and Release
// both answer 1 however often they are called.
TEST(DropTargetImplTest, AnswersOnlyIUnknownAndIDropTargetAndCountsNothing)
{
    TestTarget target;
    IDropTarget* self = target.GetDropTarget();
    const struct {
        const char* name;
        const IID* iid;
        HRESULT result;
    } cases[] = {
        {"IUnknown", &IID_IUnknown, S_OK},
        {"IDropTarget", &IID_IDropTarget, S_OK},
        {"IDataObject", &IID_IDataObject, E_NOINTERFACE},
        {"IDropSource", &IID_IDropSource, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        // Starts as a non-null value, so a refused interface passes only if the output was really
        // set to null.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(self->QueryInterface(*c.iid, &out), c.result) << c.name;
        EXPECT_EQ(out, c.result == S_OK ? static_cast<void*>(self) : nullptr) << c.name;
    }
    EXPECT_EQ(self->QueryInterface(IID_IDropTarget, nullptr), E_POINTER);
    EXPECT_EQ(self->AddRef(), 1u);
    EXPECT_EQ(self->AddRef(), 1u);
    EXPECT_EQ(self->Release(), 1u);
}

TEST(DropTargetImplTest, NullArgumentsGiveTheirResultsAndKeepNothing)
{
    TestTarget target;
    FakeDataObject data;
    DWORD effect = DROPEFFECT_COPY;
    // A null data object gives E_FAIL on entering but E_INVALIDARG on dropping, while a null
    // effect pointer gives E_POINTER in all three methods.
    EXPECT_EQ(target.DragEnter(nullptr, 0, kPoint, &effect), E_FAIL);
    EXPECT_EQ(target.DragEnter(&data, 0, kPoint, nullptr), E_POINTER);
    EXPECT_EQ(target.DragOver(0, kPoint, nullptr), E_POINTER);
    EXPECT_EQ(target.Drop(nullptr, 0, kPoint, &effect), E_INVALIDARG);
    EXPECT_EQ(target.Drop(&data, 0, kPoint, nullptr), E_POINTER);
    EXPECT_EQ(target.GetDragData(), nullptr);
    // The count of 1 is the object's own, so the refused calls kept no reference.
    EXPECT_EQ(data.refs, 1);
    EXPECT_TRUE(target.drops.empty());
    // Over the window with nothing entered: nothing to drop.
    EXPECT_EQ(target.DragOver(0, kPoint, &effect), S_OK);
    // The effect went in as copy, so the target must overwrite it and not merely leave it alone.
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(target.DragLeave(), S_OK);
}

TEST(DropTargetImplTest, FilesOrAcceptedTextAreCopiedAnythingElseRefused)
{
    const struct {
        const char* name;
        std::vector<std::wstring> files; // empty: no CF_HDROP
        bool hdropWithoutFiles;
        bool acceptsText;
        DWORD effect;
    } cases[] = {
        {"one file", {L"C:\\a.torrent"}, false, false, DROPEFFECT_COPY},
        {"two files", {L"C:\\a.torrent", L"C:\\b.txt"}, false, false, DROPEFFECT_COPY},
        {"accepted text", {}, false, true, DROPEFFECT_COPY},
        {"nothing the target takes", {}, false, false, DROPEFFECT_NONE},
        {"CF_HDROP without files", {}, true, false, DROPEFFECT_NONE},
    };
    for (const auto& c : cases) {
        TestTarget target;
        target.acceptsText = c.acceptsText;
        FakeDataObject data;
        // Each object carries plain text, yet the rows without files are accepted only when the
        // target's own test says so. The length of 6 includes the NUL.
        data.Set(CF_TEXT, std::string("plain", 6));
        // The flag gives the last row a CF_HDROP with an empty list, which is different from
        // having no CF_HDROP at all.
        if (!c.files.empty() || c.hdropWithoutFiles)
            data.SetFiles(c.files);
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        EXPECT_EQ(target.DragEnter(&data, MK_LBUTTON, kPoint, &effect), S_OK) << c.name;
        EXPECT_EQ(effect, c.effect) << c.name;
        // The effect is both input and output, so it is filled again before DragOver, which must
        // reach the same answer as DragEnter.
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        EXPECT_EQ(target.DragOver(MK_LBUTTON, kPoint, &effect), S_OK) << c.name;
        EXPECT_EQ(effect, c.effect) << c.name;
        EXPECT_EQ(target.DragLeave(), S_OK) << c.name;
        EXPECT_EQ(data.refs, 1) << c.name;
        EXPECT_EQ(data.mediaBack, data.mediaOut) << c.name;
    }
}

TEST(DropTargetImplTest, TheDragKeepsOneReferenceUntilLeaveOrDrop)
{
    TestTarget target;
    FakeDataObject first;
    FakeDataObject second;
    DWORD effect = DROPEFFECT_COPY;
    ASSERT_EQ(target.DragEnter(&first, 0, kPoint, &effect), S_OK);
    // The count goes from 1 to 2 on entering. A second DragEnter must give the first object back
    // before it holds the new one, or the first would leak.
    EXPECT_EQ(first.refs, 2);
    EXPECT_EQ(target.GetDragData(), &first);
    ASSERT_EQ(target.DragEnter(&second, 0, kPoint, &effect), S_OK); // a new drag without a leave
    EXPECT_EQ(first.refs, 1);
    EXPECT_EQ(second.refs, 2);
    // S_FALSE is a success code other than S_OK, so this shows that the result is passed through
    // unchanged.
    target.dropResult = S_FALSE;
    EXPECT_EQ(target.Drop(&second, 0, kPoint, &effect), S_FALSE); // the drop's own result
    EXPECT_EQ(second.refs, 1);
    EXPECT_EQ(target.GetDragData(), nullptr);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));

    // A drop without an enter still reaches the target with its object.
    target.dropResult = S_OK;
    EXPECT_EQ(target.Drop(&first, 0, kPoint, &effect), S_OK);
    ASSERT_EQ(target.drops.size(), 2u);
    // Index 1, because the drop of the second object above was recorded first.
    EXPECT_EQ(target.drops[1], &first);
    EXPECT_EQ(first.refs, 1);
}

TEST(DropTargetImplTest, ExceptionsBecomeUnexpectedAndReleaseTheDrag)
{
    TestTarget target;
    FakeDataObject data;
    DWORD effect = DROPEFFECT_COPY;
    target.throwOnText = true;
    // A C++ exception must not cross a COM call, so it has to come back as a result code.
    EXPECT_EQ(target.DragEnter(&data, 0, kPoint, &effect), E_UNEXPECTED);
    EXPECT_EQ(target.DragOver(0, kPoint, &effect), E_UNEXPECTED);
    target.throwOnText = false;
    target.throwOnDrop = true;
    EXPECT_EQ(target.Drop(&data, 0, kPoint, &effect), E_UNEXPECTED);
    // Drop gives up the drag's reference even when the handler throws; otherwise the count would
    // stay at 2.
    EXPECT_EQ(target.GetDragData(), nullptr);
    EXPECT_EQ(data.refs, 1);
}

// A DROPFILES block from raw parts: offset, wide flag, list bytes.
HGLOBAL RawDrop(DWORD offset, BOOL wide, const std::string& list, size_t size = 0)
{
    // A size of 0 means the header plus the whole list. Any other size is used as given: with 8
    // the block is shorter than the header, so nothing is written and it stays zeroed.
    const size_t total = size ? size : sizeof(DROPFILES) + list.size();
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, total);
    auto* bytes = static_cast<char*>(::GlobalLock(memory));
    if (total >= sizeof(DROPFILES)) {
        auto* header = reinterpret_cast<DROPFILES*>(bytes);
        header->pFiles = offset;
        header->fWide = wide;
        // The copy is clipped to the room after the header, so a forced size cuts the list and
        // doesn't overrun the block.
        std::memcpy(bytes + sizeof(DROPFILES), list.data(), std::min(list.size(), total - sizeof(DROPFILES)));
    }
    ::GlobalUnlock(memory);
    return memory;
}

// Takes the raw bytes of the characters, embedded NULs included, and adds no terminator, so a case
// can leave one out.
std::string Wide(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// A well-formed list needs a NUL after each path and an empty path at its end, all inside the
// block. L"C:\a" with two NULs has 6 characters and passes; cut to 5 it loses the final empty path
// and is refused.
TEST(DropFilesTest, OnlyAListThatEndsInsideItsBlockIsCounted)
{
    const DWORD header = sizeof(DROPFILES);
    const struct {
        const char* name;
        DWORD offset;
        BOOL wide;
        std::string list;
        size_t size;
        bool wellFormed;
        UINT count;
    } cases[] = {
        {"two wide paths", header, TRUE, Wide(std::wstring(L"C:\\a\0C:\\b\0\0", 12)), 0, true, 2},
        {"ansi path", header, FALSE, std::string("C:\\a\0\0", 6), 0, true, 1},
        {"empty list", header, TRUE, Wide(std::wstring(L"\0", 1)), 0, true, 0},
        {"path without its NUL", header, TRUE, Wide(L"C:\\abc"), 0, false, 0},
        {"no final empty path", header, TRUE, Wide(std::wstring(L"C:\\a\0", 5)), 0, false, 0},
        {"offset past the block", 4096, TRUE, Wide(std::wstring(L"C:\\a\0\0", 6)), 0, false, 0},
        {"offset inside the header", 4, TRUE, Wide(std::wstring(L"C:\\a\0\0", 6)), 0, false, 0},
        {"block shorter than the header", header, TRUE, "", 8, false, 0},
    };
    for (const auto& c : cases) {
        HGLOBAL block = RawDrop(c.offset, c.wide, c.list, c.size);
        EXPECT_EQ(platform::IsWellFormedDrop(static_cast<HDROP>(block)), c.wellFormed) << c.name;
        // A malformed block must count as 0 files even when its first path could be read.
        EXPECT_EQ(platform::DroppedFileCount(static_cast<HDROP>(block)), c.count) << c.name;
        ::GlobalFree(block);
    }
    EXPECT_FALSE(platform::IsWellFormedDrop(nullptr));
}

} // namespace
