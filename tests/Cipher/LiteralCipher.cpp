/*
 * Models the cipher independently so the tests can compare the library's output with it. setUp
 * turns a key into KeyMaterial: an 18-character key, a number schedule, 20 wheels shuffled from
 * one alphabet, per-wheel directions and steps, and a master table built from a three-digit seed.
 * Machine::fromKey copies that material into a machine. Each symbol passes through all 20 wheels,
 * and then shift turns every wheel and, once every threshold symbols, moves the first wheel to the
 * end. A machine keeps its position from one symbol to the next, so each independent run needs one
 * built fresh from the key.
 */
#include "LiteralCipher.h"

#include <algorithm>
#include <stdexcept>

namespace varkel::reference {

std::string textAlphabet() {
    std::string a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@#$%&*()-+=!:;,.? '<>\\|^~{}[]/";
    // These bytes are added by value after the 92 literal characters, 59 in all, so the text
    // alphabet holds 151 symbols, the same 151 that schedule folds its values by.
    const int tail[] = {34,  13,  95,  96,  196, 203, 214, 220, 223, 228, 235, 246, 252, 248, 216,
                        197, 229, 191, 192, 193, 194, 195, 200, 201, 202, 204, 205, 206, 207, 209,
                        210, 211, 212, 213, 217, 218, 219, 221, 224, 225, 226, 227, 231, 232, 233,
                        234, 236, 237, 238, 239, 241, 242, 243, 244, 245, 249, 250, 251, 253};
    // Values above 127 still give the byte of that value through the char cast, also where char is
    // signed.
    for (int b : tail) a += static_cast<char>(b);
    return a;
}

std::string binaryAlphabet() {
    std::string a;
    // Each symbol's index is its byte value, 0 to 255.
    for (int b = 0; b < 256; ++b) a += static_cast<char>(b);
    return a;
}

namespace {

// Leading decimal digit, e.g. 47 gives 4 and 5 gives 5.
int firstDigit(int v) { return std::to_string(v)[0] - '0'; }

// The two-character pieces of s are read with std::stoi, 18 per cycle, and both cycles read the
// same 18. With the 36 characters setUp passes, the first cycle ends at entry 462 (18 read, then
// runs of 18, 36, 36, 36, 36, 30, 210 and 42) and the second at entry 12320, which is where
// setUp's counter wraps.
std::vector<int> schedule(const std::string& s) {
    std::vector<int> e(1);  // entry 0 unused
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int v = 1; v <= 35; v += 2) e.push_back(std::stoi(s.substr(v - 1, 2)));
        auto loop = [&](int from, int step, bool down, int add) {
            // m is fixed before the run starts, so a run reads only entries that existed when it
            // began; a descending run starts at m and ignores from.
            const int m = static_cast<int>(e.size()) - 1;
            if (down) {
                for (int v = m; v >= 1; v -= step) e.push_back(e[v] + add);
            } else {
                for (int v = from; v <= m; v += step) e.push_back(e[v] + add);
            }
        };
        loop(1, 1, false, 2);
        loop(1, 1, false, 3);
        loop(2, 2, false, 4);
        loop(3, 3, false, 5);
        loop(4, 4, false, 1);
        loop(0, 6, true, 7);
        loop(0, 1, true, 1);
        loop(1, 10, false, 2);
    }
    // Each entry is compared with its already adjusted predecessor, and entry 1 is never changed.
    // The fold subtracts 151 only once, e.g. 160 becomes 9.
    for (size_t v = 2; v < e.size(); ++v) {
        if (e[v] == e[v - 1]) e[v] += 2;
        if (e[v] > 151) e[v] -= 151;
    }
    return e;
}

}  // namespace

// The seed's characters give three base numbers from 1 to 10. Entries 4 to 200 are sums and copies
// of earlier entries plus fixed offsets, written in order at position w.
std::array<int64_t, 201> masterTable(const std::string& seed) {
    std::array<int64_t, 201> t{};
    auto digit = [](const std::string& c) {
        const int v = (c.size() == 1 && c[0] >= '0' && c[0] <= '9') ? c[0] - '0' : 0;
        // A non-digit, a '0' or a missing character counts as 10, so no base entry is 0; seed
        // "090" gives 10, 9, 10, and then t[4..10] = 29, 21, 22, 24, 15, 14, 15.
        return v == 0 ? 10 : v;
    };
    t[1] = digit(seed.substr(0, 1));
    t[2] = digit(seed.size() >= 2 ? seed.substr(1, 1) : "");
    t[3] = digit(seed.empty() ? "" : seed.substr(seed.size() - 1));
    t[4] = t[1] + t[2] + t[3];
    t[5] = t[1] + t[2] + 2;
    t[6] = t[2] + t[3] + 3;
    t[7] = t[1] + t[3] + 4;
    t[8] = t[1] + 5;
    t[9] = t[2] + 5;
    t[10] = t[3] + 5;
    int w = 11;
    // The end bound is fixed when the run is called, so a run never reads what it writes itself;
    // every run stops once position 200 has been written.
    auto up = [&](int from, int to, int step, int add) {
        for (int s = from; s <= to && w <= 200; s += step) t[w++] = t[s] + add;
    };
    // A descending run starts at the last position written before it.
    auto down = [&](int to, int step, int add) {
        const int from = w - 1;
        for (int s = from; s >= to && w <= 200; s -= step) t[w++] = t[s] + add;
    };
    // The first three runs write 5, 5 and 7 entries, which brings w to 28 (the descent reads 20,
    // 17, 14, 11, 8, 5, 2); the remaining runs stop as soon as position 200 is written.
    up(1, 10, 2, 2);
    up(2, 10, 2, 3);
    down(1, 3, 7);
    up(1, w - 1, 3, 9);
    up(1, w - 1, 5, 13);
    down(1, 5, 17);
    up(1, w - 1, 7, 4);
    down(1, 7, 6);
    up(2, w - 1, 8, 1);
    down(2, 8, 2);
    up(5, w - 1, 5, 3);
    down(5, 5, 2);
    down(1, 1, 1);
    // Throws std::logic_error unless the runs wrote exactly positions 11 to 200.
    if (w != 201) throw std::logic_error("master table not filled");
    // Each bound is adjusted only once: 8 becomes 18 and 55 becomes 35.
    for (int x = 1; x <= 200; ++x) {
        if (t[x] < 10) t[x] += 10;
        if (t[x] > 50) t[x] -= 20;
    }
    return t;
}

// Schedule entries 1 to 12320 drive the 20000 swap reads, wrapping once. Entries 20 to 99 set the
// directions, params, steps, expansion and scramble values, and entries 20 and 21 set the master
// seed.
KeyMaterial setUp(const std::string& key, bool text) {
    KeyMaterial k;
    std::string key18 = key;
    while (key18.size() < 18) key18 += key18;
    // The key is doubled and then cut, so "3141592653" becomes "314159265331415926".
    key18.resize(18);
    k.key18 = key18;
    // The schedule reads the 18 characters followed by the same characters reversed, 36 in all.
    k.schedule = schedule(key18 + std::string(key18.rbegin(), key18.rend()));

    // The row W(1..N); rotating it left moves W(1) to the end.
    std::vector<char> row;
    for (char c : text ? textAlphabet() : binaryAlphabet()) row.push_back(c);
    size_t c = 0;
    int swaps = 0;
    auto next = [&] {
        // c runs from 1 to 12320 and then starts again at 1. All 20 wheels share it, so each wheel
        // continues the sequence where the previous wheel left off.
        c = c + 1 > 12320 ? 1 : c + 1;
        return k.schedule[c];
    };
    for (int p = 1; p <= 20; ++p) {
        for (int i = 0; i < 500; ++i) {
            const int a = next();
            const int b = next();
            // Schedule values are 1-based positions, and at throws std::out_of_range for a value
            // past the end of the row. After every second swap the row turns left by one, which
            // happens 250 times per wheel.
            std::swap(row.at(a - 1), row.at(b - 1));
            if (++swaps == 2) {
                swaps = 0;
                std::rotate(row.begin(), row.begin() + 1, row.end());
            }
        }
        // Each wheel is a snapshot of the one row, so wheel p is wheel p - 1 shuffled further, and
        // every wheel is a permutation of the alphabet.
        k.wheels[p] = std::string(row.begin(), row.end());
    }
    // stepRule maps digits 0 to 6 onto 1 to 7, and 7, 8, 9 onto 3, 4, 5; expansionRule maps 0, 1,
    // 2 onto 20, 21, 22, and 3 to 9 onto 8 to 14.
    auto stepRule = [](int d) { return d + 1 > 7 ? d - 4 : d + 1; };
    auto expansionRule = [](int d) { return d + 20 > 22 ? d + 5 : d + 20; };
    for (int p = 1; p <= 20; ++p) {
        k.direction[p] = k.schedule[19 + p] > 45 ? 1 : 0;
        k.param[p] = stepRule(firstDigit(k.schedule[39 + p]));
        k.step[p] = stepRule(firstDigit(k.schedule[59 + p]));
    }
    for (int i = 0; i < 10; ++i) {
        k.expansion[i] = expansionRule(firstDigit(k.schedule[80 + i]));
        k.scramble[i] = expansionRule(firstDigit(k.schedule[90 + i]));
    }
    // E.g. 1500 becomes 501. A product of 7 becomes 17 and then the seed "017"; the padding always
    // yields three characters.
    int x = k.schedule[21] * k.schedule[20];
    while (x > 999) x -= 999;
    if (x < 10) x += 10;
    const std::string digits = "00" + std::to_string(x);
    k.seed = digits.substr(digits.size() - 3);
    k.master = masterTable(k.seed);
    return k;
}

// The threshold starts at the first master entry; param, expansion and scramble are not copied.
Machine Machine::fromKey(const KeyMaterial& k, bool text) {
    Machine m;
    m.alphabet = text ? textAlphabet() : binaryAlphabet();
    m.wheels = k.wheels;
    m.direction = k.direction;
    m.step = k.step;
    m.master = k.master;
    m.threshold = k.master[1];
    return m;
}

void Machine::shift() {
    const int n = static_cast<int>(alphabet.size());
    for (int p = 1; p <= 20; ++p) {
        const std::string& w = wheels[p];
        const int s = step[p];
        // A nonzero direction turns the wheel left by s, otherwise right: "ABCDE" with s = 2
        // becomes "CDEAB" or "DEABC" respectively.
        wheels[p] = direction[p] != 0 ? w.substr(s) + w.substr(0, s) : w.substr(n - s) + w.substr(0, n - s);
    }
    if (++masterCounter < threshold) return;
    masterCounter = 0;
    // Wheel 1 moves to position 20 and the others move down one; directions and steps stay with
    // their positions, not with the wheels.
    std::rotate(wheels.begin() + 1, wheels.begin() + 2, wheels.end());
    // The index cycles from 1 to 200, so each next threshold comes from the master table in order.
    masterIndex = masterIndex + 1 > 200 ? 1 : masterIndex + 1;
    threshold = master[masterIndex];
}

char Machine::encipher(char x, int passCount) {
    for (int pass = 0; pass < passCount; ++pass)
        for (int p = 1; p <= 20; ++p) x = wheels[p].at(alphabet.find(x));
    // The machine moves once per symbol, after all passes, whatever the pass count.
    shift();
    return x;
}

char Machine::decipher(char y, int passCount) {
    for (int pass = 0; pass < passCount; ++pass)
        for (int p = 20; p >= 1; --p) y = alphabet.at(wheels[p].find(y));
    shift();
    return y;
}

std::string encipher(Machine& machine, const std::string& symbols) {
    std::string out;
    // One symbol in, one out, so the output is as long as the input; the machine stays advanced
    // after the call.
    for (char c : symbols) out += machine.encipher(c, machine.passes);
    return out;
}

std::string decipher(Machine& machine, const std::string& symbols) {
    std::string out;
    for (char c : symbols) out += machine.decipher(c, machine.passes);
    return out;
}

}  // namespace varkel::reference
