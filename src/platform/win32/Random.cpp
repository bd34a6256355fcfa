/*
 * Draws rand() from a per-thread MsvcRand, so srand() reseeds only the calling thread.
 */
#include "platform/win32/Random.h"

namespace pf {
namespace {

thread_local MsvcRand t_generator;

} // namespace

int rand()
{
    return t_generator.Next();
}

void srand(unsigned int seed)
{
    t_generator.Seed(seed);
}

} // namespace pf
