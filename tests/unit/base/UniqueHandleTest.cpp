#include "base/UniqueHandle.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace brisvane {
namespace {

struct CountingTraits;
using CountedHandle = UniqueHandle<CountingTraits>;

// Records every close, and what the watched owner holds at that moment, so
// that a close which looks back at its owner can be checked too.
struct CountingTraits {
    using Handle = int;
    static constexpr int Invalid() noexcept { return 0; }
    static void Close(int handle) noexcept;

    static inline std::vector<int> Closed;
    static inline const CountedHandle* Watched = nullptr;
    static inline std::vector<int> HeldWhileClosing;
};

void CountingTraits::Close(int handle) noexcept
{
    Closed.push_back(handle);
    if (Watched != nullptr) HeldWhileClosing.push_back(Watched->get());
}

class UniqueHandleTest : public testing::Test {
protected:
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }

    static void Forget()
    {
        CountingTraits::Closed.clear();
        CountingTraits::Watched = nullptr;
        CountingTraits::HeldWhileClosing.clear();
    }
    static const std::vector<int>& Closed() { return CountingTraits::Closed; }
};

TEST_F(UniqueHandleTest, ResetToANewHandleClosesTheOldOnceAndHoldsTheNew)
{
    CountedHandle owner(7);
    CountingTraits::Watched = &owner;
    owner.reset(8);
    EXPECT_EQ(Closed(), std::vector<int>{7});
    EXPECT_EQ(owner.get(), 8);
    // A close that looks at its owner finds the new handle, never the one being closed.
    EXPECT_EQ(CountingTraits::HeldWhileClosing, std::vector<int>{8});

    owner.reset();
    EXPECT_EQ(Closed(), (std::vector<int>{7, 8}));
    EXPECT_FALSE(owner.valid());
    owner.reset();
    EXPECT_EQ(Closed(), (std::vector<int>{7, 8}));
}

TEST_F(UniqueHandleTest, ResetToTheHandleItHoldsClosesNothing)
{
    CountedHandle owner(7);
    owner.reset(7);
    EXPECT_TRUE(Closed().empty());
    EXPECT_EQ(owner.get(), 7);

    CountedHandle empty;
    empty.reset(CountingTraits::Invalid());
    EXPECT_TRUE(Closed().empty());
}

TEST_F(UniqueHandleTest, MoveAssignmentClosesTheTargetsOldHandleOnce)
{
    CountedHandle target(7);
    CountedHandle source(8);
    CountingTraits::Watched = &target;
    target = std::move(source);
    EXPECT_EQ(Closed(), std::vector<int>{7});
    EXPECT_EQ(CountingTraits::HeldWhileClosing, std::vector<int>{8});
    EXPECT_EQ(target.get(), 8);
    EXPECT_FALSE(source.valid());
}

TEST_F(UniqueHandleTest, SelfMoveChangesNothing)
{
    CountedHandle owner(7);
    CountedHandle& alias = owner; // spelt through a reference, as generic code would reach it
    owner = std::move(alias);
    EXPECT_TRUE(Closed().empty());
    EXPECT_EQ(owner.get(), 7);
}

TEST_F(UniqueHandleTest, DestructorClosesOnceAndMovedFromOwnersCloseNothing)
{
    {
        CountedHandle owner(7);
        CountedHandle movedInto(std::move(owner));
        CountedHandle released(9);
        EXPECT_EQ(released.release(), 9);
    }
    EXPECT_EQ(Closed(), std::vector<int>{7});
}

} // namespace
} // namespace brisvane
