// Random edit sequences (RandomEditHarness.h), each undone group by group
// and redone byte for byte with the graph's invariants checked after every
// step: 50 seeds in every run, 500 with PF_LONG_TESTS=1, only seed N with
// PF_SEED=N (to follow one sequence). A seed that once failed stays in the
// table of found seeds with the fault it showed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "editor/EditTestSupport.h"
#include "editor/RandomEditHarness.h"

namespace {

using editor_test::EditWorld;
using editor_test::RandomEditHarness;

std::vector<uint32_t> SeedsToRun()
{
    if (const char* one = std::getenv("PF_SEED"))
        return {uint32_t(std::strtoul(one, nullptr, 10))};
    const char* longTests = std::getenv("PF_LONG_TESTS");
    const uint32_t count = longTests && std::string(longTests) == "1" ? 500u : 50u;
    std::vector<uint32_t> seeds;
    for (uint32_t seed = 1; seed <= count; ++seed)
        seeds.push_back(seed);
    return seeds;
}

class UndoRandom : public EditWorld {
protected:
    // Runs the seeds; stops after a few failures, each reported whole.
    void RunSeeds(const uint32_t* seeds, size_t count)
    {
        int failures = 0;
        for (size_t i = 0; i < count && failures < 3; ++i) {
            RandomEditHarness harness(m_frame, seeds[i]);
            const std::string report = harness.Run();
            EXPECT_TRUE(report.empty()) << report;
            failures += report.empty() ? 0 : 1;
        }
    }
};

// Several seconds: each seed builds its own engine and window and saves the
// whole root before and after every step of its 20 to 40, and the faults
// the seeds found came from the sequences whole, so no seed is cut short.
TEST_F(UndoRandom, EverySeedUndoesAndRedoesByteForByte)
{
    const std::vector<uint32_t> seeds = SeedsToRun();
    RunSeeds(seeds.data(), seeds.size());
}

// Seeds that found faults, each kept whatever the seed count; each is run
// whole (a fault may show at any step of it), which takes seconds.
TEST_F(UndoRandom, SeedsThatFoundFaults)
{
    const uint32_t found[] = {
        7,   // a generated front panel switched off over a shown properties
             // panel left the module without a shown panel
        15,  // a link brought back into a value box replaced its typed text
        22,  // a module's own box size, grown while its panel was out,
             // stayed grown when the panel came back
        32,  // wireless inputs kept the order numbers a generated panel's
             // output gave them after it was switched off again
        43,  // Make Module's copies changed a value box's text before it
             // was saved for the undo
        46,  // a text given back into a box linked to itself went round
             // the loop again
        81,  // a link given back into a Float from itself sent the Float's
             // value on, over a value typed into a box it feeds
        98,  // the redo of Make Module after a wireless order change left
             // the wireless inputs with the orders the undo gave back
        125, // a generic module input's type flags, rewritten by an
             // explicit type, stayed rewritten after the undo
        127, // a link reordered on its input continues the step before
             // it and is undone and redone with that step
        129, // a Float's link to itself sent its value on over a value
             // typed into the box it feeds, and the undo kept it
        132, // a deleted child panel left a gap in the order numbers of
             // the View output's other partners, which a later relink
             // closed, so that undoing Make Module gave the gap back
        161, // an undone value text left the String it feeds with the
             // value its links made, not the text typed into it
        174, // a Module GUI kept the place a Float's link gave it after
             // the link was undone
        184, // a generic module input whose link inside was deleted and
             // given back took the type of the input it feeds, not the one
             // it had
        247, // a link from a module's output back to its own input, through
             // a module that passes the input straight out, sent the link
             // change round the loop until the stack ran out
        248, // a Module GUI linked to hide its own border kept the saved
             // no-border flag after the link was undone
        300, // Make Module of child panels left the View output's other
             // partners with the order numbers they had among the copies,
             // which the undo's relink closed up
        408, // the same, Make Module of five components
        303, // the redo of a link into a Float linked to itself sent the
             // value round the loop a different number of times
        387, // the same with a String built round a loop, its redo
             // grouped with a reorder
        399, // undoing a link to a module gave a generic module input
             // linked inside only the type of what it feeds, not the
             // generic type it had
        455, // undoing the rename of a View output kept the order numbers
             // the new name had given the inputs it partnered
        459, // the redo of Make Module put the new module's links at the
             // end of the module's link list, not where the do had them
        656,  // a generated front panel switched on renumbered the child
              // panels beside it, which its undo did not give back, and its
              // redo put the panel back without renumbering them
        1536, // the same, the panel's module after the others
        2312, // Make Module of a View output and a child panel left the
              // copied output without partners, so a later panel switch
              // renumbered the copied panel and its undo kept the number
        2553, // the same, found through a properties switch
        1721, // a reorder of a Float's links, one from itself, sent the
              // value round the loop again, and its undo kept the value
        996,  // the same with a String grown round a loop
        2130, // undoing a new component refitted its module's panel, whose
              // Module GUI sent its area on over a value typed downstream
        2862, // the same into an Int
        804, // a String that a loop through a module (its output linked
             // back to its input) joined twice doubled its text on every
             // round until memory ran out
        1856, // the same, a String linked to itself and fed back by a
              // String it feeds
        2009, // the same, closed by a String's link to itself
        2701, // the same
        1669, // undoing Make Module of a Float linked to itself kept the
              // value its copy's loop had sent round
        1320, // the same with a String grown round a loop
        2284, // the redo of Make Module left the values the undo gave
              // back, not those the do's new links had sent round
        1648, // Make Module of a View output and a child panel relinked
              // the original output, taken out, to the panels left, and
              // not the copy; a later Make Module's relink then partnered
              // a panel its redo did not
    };
    RunSeeds(found, std::size(found));
}

} // namespace
