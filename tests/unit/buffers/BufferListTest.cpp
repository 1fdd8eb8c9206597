// CBufferList: linking and unlinking at both ends, moving one list in front
// of another, handing out a buffer large enough, deleting each node exactly
// once, the trace of its nodes, and its lock under eight threads.
#include <atomic>
#include <climits>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DebugOutputCapture.h"
#include "TestBuffers.h"
#include "common/BufferList.h"
#include "common/Trace.h"

namespace {

// Eight labelled nodes, '0' to '7'. A node that no list holds at the end of
// a test is deleted by the fixture; afterwards every node of the test must
// have been deleted exactly once.
class BufferListTest : public ::testing::Test {
protected:
    // A label is the single character '0' + i, so this can't go above ten. The thread test also
    // starts one thread per node.
    static constexpr int kNodes = 8;

    void SetUp() override {
        // Serials index one vector that lives as long as the process, so its size now is the
        // serial of this test's first node. Counted nodes made later, Shape's probes included, get
        // higher serials.
        m_firstSerial = static_cast<int>(CCountedBuffer::deletions().size());
        for (int i = 0; i < kNodes; ++i) {
            m_nodes[i] = new CCountedBuffer();
            m_serials[i] = m_nodes[i]->Serial();
        }
    }

    void TearDown() override {
        const std::vector<int>& deletions = CCountedBuffer::deletions();
        // The lists are locals of the test bodies, so they have already deleted what they held
        // when this runs. A count of 0 is a node nobody deleted, 2 one deleted twice; the probes
        // are checked along with the eight labelled nodes.
        for (size_t serial = m_firstSerial; serial < deletions.size(); ++serial) {
            EXPECT_EQ(deletions[serial], 1) << "node serial " << serial;
        }
    }

    CCountedBuffer* Node(char label) { return label == '-' ? nullptr : m_nodes[label - '0']; }

    char Label(const CBuffer* node) const {
        if (!node) return '-';
        // A deleted node's address may have been handed out again.
        for (int i = 0; i < kNodes; ++i) {
            if (node == m_nodes[i] && !Deleted(static_cast<char>('0' + i))) return static_cast<char>('0' + i);
        }
        return '?';
    }

    // Looks at the recorded serial and not at the node, so it can be asked about memory already
    // released.
    bool Deleted(char label) const { return CCountedBuffer::deletions()[m_serials[label - '0']] > 0; }

    // The labels from the head on; '!' when the walk does not end.
    std::string Order(CBufferList& list) const {
        // Follows Next from node to node with no lock held across the walk, so no other thread may
        // change the list meanwhile.
        std::string order;
        int steps = 0;
        for (CBuffer* node = list.GetHead(); node; node = node->Next()) {
            if (++steps > 64) return order + '!';
            order += Label(node);
        }
        return order;
    }

    // Order and count, and the tail found by what AddTail and RemoveTail do.
    ::testing::AssertionResult Shape(CBufferList& list, const std::string& expected) {
        // Compares first what can be read directly, then tests the tail, which a walk from the
        // head can't show: a stale tail pointer leaves order and count right until the next
        // AddTail.
        const std::string order = Order(list);
        if (order != expected) return ::testing::AssertionFailure() << "order " << order << ", expected " << expected;
        if (list.Count() != static_cast<LONG>(expected.size())) {
            return ::testing::AssertionFailure() << "count " << list.Count() << " for " << expected;
        }
        CCountedBuffer* probe = new CCountedBuffer();
        list.AddTail(probe);
        std::string withProbe = Order(list);
        // The probe has no label, so a list expected as "01" reads "01?" and becomes "01p". Only
        // the last character is renamed; a '?' further forward stays and fails the comparison.
        if (withProbe.back() == '?') withProbe.back() = 'p';
        if (withProbe != expected + "p") {
            // The list keeps the probe and deletes it.
            return ::testing::AssertionFailure() << "probe added behind the tail gives " << withProbe;
        }
        CBuffer* removed = list.RemoveTail();
        if (removed != probe) return ::testing::AssertionFailure() << "RemoveTail did not give the probe back";
        delete probe;
        if (Order(list) != expected) return ::testing::AssertionFailure() << "after the probe: " << Order(list);
        return ::testing::AssertionSuccess();
    }

    // Deletes the nodes that none of the lists holds and that are not deleted yet.
    void DeleteOutside(std::initializer_list<CBufferList*> lists) {
        // Must run while the lists are alive, since it reads their labels to learn what their
        // destructors will delete. With "02" held, nodes 1 and 3 to 7 are deleted here. An empty
        // set of lists deletes each labelled node that is still there.
        std::string held;
        for (CBufferList* list : lists) held += Order(*list);
        for (int i = 0; i < kNodes; ++i) {
            const char label = static_cast<char>('0' + i);
            if (held.find(label) == std::string::npos && !Deleted(label)) delete m_nodes[i];
        }
    }

    void AddAll(CBufferList& list, const char* labels) {
        for (const char* l = labels; *l; ++l) list.AddTail(Node(*l));
    }

    CCountedBuffer* m_nodes[kNodes] = {};
    int m_serials[kNodes] = {};
    int m_firstSerial = 0;
};

// ------------------------------------------------------- Adding, removing

// Scripts: hN AddHead, tN AddTail, iA.N InsertAfter(A, N), H RemoveHead,
// T RemoveTail; '-' stands for NULL.
struct ScriptCase {
    const char* name;
    const char* script;
    const char* order;
    const char* removed;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

// BothEnds grows as 0, 01, 201, 2013. InsertBehindTheTailMovesIt depends on InsertAfter moving the
// tail to node 2: with the tail left at 1, t3 would link node 3 behind 1 and cut node 2 off,
// giving 013.
const ScriptCase kScriptCases[] = {
    {"AddHead", "h0 h1 h2", "210", ""},
    {"AddTail", "t0 t1 t2", "012", ""},
    {"BothEnds", "h0 t1 h2 t3", "2013", ""},
    {"InsertInTheMiddle", "t0 t1 i0.2", "021", ""},
    {"InsertBehindTheTailMovesIt", "t0 t1 i1.2 t3", "0123", ""},
    {"RemoveHead", "t0 t1 t2 H", "12", "0"},
    {"RemoveHeadOfOnlyNode", "t0 H", "", "0"},
    {"RemoveTail", "t0 t1 t2 T", "01", "2"},
    {"RemoveTailThenAdd", "t0 t1 t2 T t3", "013", "2"},
    {"RemoveTailOfOnlyNode", "h0 T", "", "0"},
    {"RemoveFromEmpty", "H T", "", "--"},
    {"EmptiedAndFilledAgain", "t0 t1 H H t2 h3", "32", "01"},
    {"NullNodesAreIgnored", "h- t- t0 i-.1 i0.-", "0", ""},
};

class BufferListScriptTest : public BufferListTest, public ::testing::WithParamInterface<ScriptCase> {
protected:
    std::string Run(CBufferList& list, const char* script) {
        std::istringstream in(script);
        std::string op;
        std::string removed;
        while (in >> op) {
            switch (op[0]) {
            case 'h':
                list.AddHead(Node(op[1]));
                break;
            case 't':
                list.AddTail(Node(op[1]));
                break;
            case 'i':
                // op[2] is the dot. A NULL on either side makes the step do nothing, so in i-.1
                // node 1 stays outside the list and DeleteOutside has to delete it.
                list.InsertAfter(Node(op[1]), Node(op[3]));
                break;
            case 'H':
                removed += Label(list.RemoveHead());
                break;
            case 'T':
                removed += Label(list.RemoveTail());
                break;
            default:
                ADD_FAILURE() << "bad script step " << op;
            }
        }
        return removed;
    }
};

TEST_P(BufferListScriptTest, LeavesTheNodesInOrder) {
    const ScriptCase& c = GetParam();
    CBufferList list;
    EXPECT_EQ(Run(list, c.script), c.removed);
    EXPECT_TRUE(Shape(list, c.order));
    for (const char* r = c.removed; *r; ++r) {
        if (*r != '-') {
            // A removed node must not keep its old link, since it may be added to another list or
            // used alone. A '-' has no node to look at.
            EXPECT_EQ(Node(*r)->Next(), nullptr);
        }
    }
    DeleteOutside({&list});
}

INSTANTIATE_TEST_SUITE_P(Scripts, BufferListScriptTest, ::testing::ValuesIn(kScriptCases), CaseName());

// ------------------------------------------------------------ PrependList

struct PrependCase {
    const char* name;
    const char* mine;
    const char* theirs;
    const char* order;
};

void PrintTo(const PrependCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const PrependCase kPrependCases[] = {
    {"BothEmpty", "", "", ""},
    {"OntoEmpty", "", "012", "012"},
    {"OntoNodes", "34", "012", "01234"},
    {"OneOntoOne", "1", "0", "01"},
    {"EmptyOntoNodes", "01", "", "01"},
};
// clang-format on

class BufferListPrependTest : public BufferListTest, public ::testing::WithParamInterface<PrependCase> {};

TEST_P(BufferListPrependTest, PutsTheOtherListInFrontAndEmptiesIt) {
    const PrependCase& c = GetParam();
    CBufferList mine;
    CBufferList theirs;
    AddAll(mine, c.mine);
    AddAll(theirs, c.theirs);

    mine.PrependList(&theirs);
    EXPECT_TRUE(Shape(mine, c.order));
    // The probe added here shows that the emptied list's tail was reset too. A tail still pointing
    // at a moved node would link the probe into mine.
    EXPECT_TRUE(Shape(theirs, ""));
    DeleteOutside({&mine, &theirs});
}

INSTANTIATE_TEST_SUITE_P(Lists, BufferListPrependTest, ::testing::ValuesIn(kPrependCases), CaseName());

TEST_F(BufferListTest, PrependingAListOntoItselfOrNothingChangesNothing) {
    CBufferList list;
    AddAll(list, "012");
    // Joining a list's tail to its own head would close a ring, which Order would report as '!'.
    list.PrependList(&list);
    EXPECT_TRUE(Shape(list, "012"));
    list.PrependList(nullptr);
    EXPECT_TRUE(Shape(list, "012"));
    DeleteOutside({&list});
}

// ------------------------------------------------------------ TakeAtLeast

struct TakeCase {
    const char* name;
    std::vector<LONG> capacities;  // of nodes '0', '1', ... in this order
    LONG n;
    char taken;  // label, or 'n' for a new buffer
    LONG capacity;
    const char* order;
};

void PrintTo(const TakeCase& c, std::ostream* os) { *os << c.name; }

// For 40, node 0 with 10 is passed over and node 1 with 50 is taken, leaving 02. For 300 no node
// is large enough, and the head is grown from 10 to 300 although the last node already has more
// room. A negative size is met even by a capacity of 0, so the head goes out as it is.
const TakeCase kTakeCases[] = {
    {"NewFromEmpty", {}, 100, 'n', 100, ""},
    {"NewOfNothingFromEmpty", {}, 0, 'n', 0, ""},
    {"FirstLargeEnough", {10, 50, 200}, 40, '1', 50, "02"},
    {"ExactlyLargeEnough", {10, 50, 200}, 50, '1', 50, "02"},
    {"HeadLargeEnough", {10, 50, 200}, 5, '0', 10, "12"},
    {"TailLargeEnough", {10, 50, 200}, 100, '2', 200, "01"},
    {"OnlyNodeLargeEnough", {10}, 10, '0', 10, ""},
    {"NoneLargeEnoughGrowsTheHead", {10, 50, 200}, 300, '0', 300, "12"},
    {"OnlyNodeGrown", {10}, 30, '0', 30, ""},
    {"NegativeSize", {0, 20}, -1, '0', 0, "1"},
};

class BufferListTakeAtLeastTest : public BufferListTest, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(BufferListTakeAtLeastTest, HandsOutABufferWithEnoughRoom) {
    const TakeCase& c = GetParam();
    CBufferList list;
    for (size_t i = 0; i < c.capacities.size(); ++i) {
        ASSERT_TRUE(m_nodes[i]->Reserve(c.capacities[i]));
        list.AddTail(m_nodes[i]);
    }

    CBuffer* taken = list.TakeAtLeast(c.n);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(Label(taken), c.taken == 'n' ? '?' : c.taken);
    EXPECT_EQ(taken->Capacity(), c.capacity);
    EXPECT_EQ(taken->Next(), nullptr);
    EXPECT_TRUE(Shape(list, c.order));

    // A new buffer is not among the fixture's nodes, so DeleteOutside would miss it. A labelled
    // node taken out of the list is deleted by the next line.
    if (c.taken == 'n') delete taken;
    DeleteOutside({&list});
}

INSTANTIATE_TEST_SUITE_P(Sizes, BufferListTakeAtLeastTest, ::testing::ValuesIn(kTakeCases), CaseName());

TEST_F(BufferListTest, TakeAtLeastGivesNothingWhenNoBufferCanGrow) {
    CBufferList list;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m_nodes[i]->Reserve(10 * (i + 1)));
        list.AddTail(m_nodes[i]);
    }
    // Just the head refuses. The NULL result therefore also shows that the call gives up after the
    // head and does not try to grow nodes 1 and 2, which would have agreed.
    m_nodes[0]->m_refuseGrowth = true;
    EXPECT_EQ(list.TakeAtLeast(100), nullptr);
    EXPECT_TRUE(Shape(list, "012"));
    EXPECT_EQ(m_nodes[0]->Capacity(), 10);

    CBufferList empty;
    EXPECT_EQ(empty.TakeAtLeast(LONG_MAX), nullptr);
    EXPECT_TRUE(Shape(empty, ""));
    DeleteOutside({&list});
}

// ------------------------------------------------------------- Ownership

TEST_F(BufferListTest, DestroyingTheListDeletesEachNodeItHolds) {
    CBuffer* removed = nullptr;
    {
        CBufferList list;
        AddAll(list, "01234");
        removed = list.RemoveHead();
    }
    for (char label : std::string("1234")) EXPECT_TRUE(Deleted(label)) << label;
    EXPECT_FALSE(Deleted('0'));
    EXPECT_EQ(removed, m_nodes[0]);
    // No list is left, so nodes 0, 5, 6 and 7 are deleted here.
    DeleteOutside({});
}

TEST_F(BufferListTest, RemoveAllDeletesEachNodeAndLeavesAnEmptyList) {
    CBufferList list;
    AddAll(list, "0123");
    list.RemoveAll();
    for (char label : std::string("0123")) EXPECT_TRUE(Deleted(label)) << label;
    // Adding the probe shows that head and tail were both reset, since a tail left at a deleted
    // node would be written through.
    EXPECT_TRUE(Shape(list, ""));
    list.RemoveAll();

    AddAll(list, "4");
    EXPECT_TRUE(Shape(list, "4"));
    DeleteOutside({&list});
}

// ------------------------------------------------------------------ Trace

std::string Printed(const char* format, const void* a, const void* b = nullptr, int c = 0) {
    // How %p looks depends on the run-time library, so the expected text is made by the same kind
    // of formatting. Arguments the format does not use are ignored, so the shorter formats leave b
    // and c at their defaults.
    char text[128];
    snprintf(text, sizeof(text), format, a, b, c);
    return text;
}

TEST_F(BufferListTest, TraceListWritesTheListAndEachNode) {
    const DWORD oldFlags = TraceFlags;
    DebugOutputCapture capture;
    CBufferList list;
    TraceFlags = TRACE_ENABLED | TRACE_TO_DEBUGGER;

    // Each line's leading newline becomes the line prefix's "\r\n".
    list.TraceList("pending");
    EXPECT_EQ(capture.Text(), Printed("\r\npending.TraceList(%p): <EMPTY>", &list));

    // Gives node 1 storage and leaves node 0 without, so the two lines show a real address with 16
    // and a null address with 0.
    ASSERT_TRUE(m_nodes[1]->Reserve(16));
    AddAll(list, "01");
    capture.Clear();
    list.TraceList("pending");
    std::string expected = Printed("\r\npending.TraceList(%p):", &list);
    expected += Printed("\r\n          %p(%p, %d)", m_nodes[0], nullptr, 0);
    expected += Printed("\r\n          %p(%p, %d)", m_nodes[1], m_nodes[1]->Data(), 16);
    EXPECT_EQ(capture.Text(), expected);

    TraceFlags = TRACE_TO_DEBUGGER;
    capture.Clear();
    list.TraceList("pending");
    EXPECT_EQ(capture.Text(), "");
    TraceFlags = oldFlags;
    DeleteOutside({&list});
}

// ---------------------------------------------------------------- Threads

enum class Ends { TailToHead, HeadToTail };

class BufferListThreadTest : public BufferListTest, public ::testing::WithParamInterface<Ends> {};

TEST_P(BufferListThreadTest, CountStaysEqualToTheNodesPresent) {
    constexpr int kRounds = 10000;
    const Ends ends = GetParam();
    CBufferList list;
    std::atomic<int> lost{0};
    std::atomic<int> badCounts{0};
    std::atomic<bool> done{false};

    // Each thread adds its node and takes one back: at most one node each
    // is ever in the list, and there is always one for the taker.
    std::thread watcher([&] {
        while (!done) {
            const LONG count = list.Count();
            if (count < 0 || count > kNodes) ++badCounts;
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kNodes; ++t) {
        threads.emplace_back([&, t] {
            // After the first round this may be any thread's node: a thread owns whatever it took
            // last, not the one it started with.
            CBuffer* mine = m_nodes[t];
            for (int round = 0; round < kRounds; ++round) {
                if (ends == Ends::TailToHead) {
                    list.AddTail(mine);
                    mine = list.RemoveHead();
                } else {
                    list.AddHead(mine);
                    mine = list.RemoveTail();
                }
                // This thread has just added a node, so an empty list means that one went missing.
                // It stops because it has nothing left to add.
                if (!mine) {
                    ++lost;
                    return;
                }
            }
            list.AddTail(mine);
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The watcher runs until the workers are finished. After its own join no other thread uses the
    // list, and Order may walk it.
    done = true;
    watcher.join();

    EXPECT_EQ(lost, 0);
    EXPECT_EQ(badCounts, 0);
    EXPECT_EQ(list.Count(), kNodes);
    const std::string order = Order(list);
    // Eight different characters mean that no label is missing or stands twice in another's place.
    // Seven labels and a '?' would also make eight, which the next check rules out.
    EXPECT_EQ(std::set<char>(order.begin(), order.end()).size(), static_cast<size_t>(kNodes)) << order;
    EXPECT_EQ(order.find_first_of("?!"), std::string::npos) << order;
    DeleteOutside({&list});
}

INSTANTIATE_TEST_SUITE_P(Ends, BufferListThreadTest, ::testing::Values(Ends::TailToHead, Ends::HeadToTail),
                         [](const ::testing::TestParamInfo<Ends>& info) {
                             return info.param == Ends::TailToHead ? "TailToHead" : "HeadToTail";
                         });

}  // namespace
