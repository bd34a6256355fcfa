#pragma once
// Inputs for running a fuzz entry in a test: every seed, and a fixed number
// of mutations of each (one to four bytes changed, removed, or inserted
// from an alphabet), from a fixed random sequence.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace pf_data_test {

inline std::vector<std::vector<uint8_t>> MutatedInputs(
    const std::vector<std::string>& seeds, int rounds, const std::string& alphabet, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::vector<uint8_t>> inputs;
    for (const std::string& text : seeds) {
        const std::vector<uint8_t> original(text.begin(), text.end());
        inputs.push_back(original);
        for (int round = 0; round < rounds; ++round) {
            std::vector<uint8_t> input = original;
            for (int changes = 1 + int(random() % 4); changes > 0; --changes) {
                const size_t at = input.empty() ? 0 : random() % input.size();
                switch (random() % 3) {
                case 0:
                    if (!input.empty())
                        input[at] = uint8_t(random());
                    break;
                case 1:
                    if (!input.empty())
                        input.erase(input.begin() + long(at));
                    break;
                default:
                    input.insert(input.begin() + long(at), uint8_t(alphabet[random() % alphabet.size()]));
                    break;
                }
            }
            inputs.push_back(input);
        }
    }
    return inputs;
}

} // namespace pf_data_test
