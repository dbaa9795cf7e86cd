/*
 * Shares out bytes among paths so that none is granted twice, then turns the grants into
 * per-category figures for a volume. A claim cuts a normalized path into levels at its slashes,
 * hashes each prefix, looks up the path and its folders in an open-addressed table, and adds the
 * grant to the chain of folder nodes above it. Earlier claims reduce later ones, so the breakdown
 * claims live categories in the fixed category order and lets recorded figures fill only what is
 * left. Room must be made in the table before a look-up, because `clear` leaves it with no slots.
 */
#include "Models/OverviewBreakdown.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "Platform/PrivateFolderAliases.h"
#include "Utilities/ByteCount.h"
#include "Utilities/ThreadScratch.h"

namespace vantorel {

// ---- Sized items ------------------------------------------------------------

OverviewSizedItem::OverviewSizedItem(std::string_view path, int64_t bytes)
    : path(normalized(path)), bytes(std::max<int64_t>(bytes, 0)) {}

std::string OverviewSizedItem::normalized(std::string_view path) {
    return normalized(path, PrivateFolderAliases::roots());
}

// With "/var" as a root, "/var/" is trimmed and becomes "/private/var", while "/variable" stays as
// it is, since the byte after the root is not a slash. Both spellings of a folder must come out
// alike, or the register would count it twice.
std::string OverviewSizedItem::normalized(std::string_view path, std::span<const std::string_view> privateRoots) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    for (const auto root : privateRoots) {
        if (path == root || (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/'))
            return "/private" + std::string(path);
    }
    return std::string(path);
}

// ---- Claims -----------------------------------------------------------------

namespace {

constexpr uint64_t hashSeed = 0xcbf29ce484222325ULL;
constexpr uint64_t hashPrime = 0x9e3779b97f4a7c15ULL;

constexpr bool littleEndian = std::endian::native == std::endian::little;

uint64_t loaded(const char* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
}

// The `size` (1 to 7) bytes at `bytes` of the path [begin, end), as the low
// bytes of a word, read with one load where the path is long enough.
uint64_t tailWord(const char* bytes, size_t size, const char* begin, const char* end) {
    // The mask needs `size` below 8, as a shift by 64 bits is undefined. For 3 bytes at offset 7
    // of a 10-byte path, a load there would run past the end, so the word is read from offset 2
    // and shifted right by 40 bits to drop the 5 bytes before them.
    if constexpr (littleEndian) {
        if (end - begin >= 8) {
            const uint64_t mask = (uint64_t{1} << (8 * size)) - 1;
            if (end - bytes >= 8) return loaded(bytes) & mask;
            return (loaded(end - 8) >> (8 * (bytes - (end - 8)))) & mask;
        }
    }
    uint64_t word = 0;
    std::memcpy(&word, bytes, size);
    return word;
}

// Folds one stretch of the path [begin, end) into the running state eight
// bytes at a time. A path is folded folder by folder, so the state after a
// folder's last byte is that folder's, whichever path inside it is being
// claimed.
uint64_t folded(uint64_t state, const char* bytes, size_t size, const char* begin, const char* end) {
    for (; size >= 8; bytes += 8, size -= 8) state = std::rotl((state ^ loaded(bytes)) * hashPrime, 29);
    // At most 7 bytes are left, so moving them up by 8 bits keeps the low byte free for their
    // number, which tells a short tail from one that ends in zero bytes. The last round runs even
    // with nothing left over.
    const uint64_t tail = size == 0 ? 0 : tailWord(bytes, size, begin, end) << 8;
    return std::rotl((state ^ tail ^ size) * hashPrime, 29);
}

// Components are short: comparing them in place beats calling memcmp.
bool sameBytes(const char* a, const char* b, size_t size) {
    for (; size >= 8; a += 8, b += 8, size -= 8)
        if (loaded(a) != loaded(b)) return false;
    for (; size > 0; ++a, ++b, --size)
        if (*a != *b) return false;
    return true;
}

// A set high bit in each byte of the word that is a "/".
uint64_t slashes(uint64_t word) {
    constexpr uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
    const uint64_t x = word ^ 0x2f2f2f2f2f2f2f2fULL;
    // A "/" gives a zero byte in `x`, which becomes 0x7f and, inverted, 0x80. An "a" gives 0x4e,
    // the sum 0xcd sets the high bit, and the inverted byte is 0. No sum exceeds 0xfe, so nothing
    // carries into the next byte.
    return ~(((x & low7) + low7) | x | low7);
}

// Mixed at the end so the low bits that pick a slot vary too.
uint32_t finished(uint64_t state) {
    state ^= state >> 33;
    state *= 0xff51afd7ed558ccdULL;
    state ^= state >> 33;
    return static_cast<uint32_t>(state);
}

}  // namespace

std::string_view ClaimedPaths::componentOf(const Node& node) const {
    // A short component is viewed inside the node itself and a long one inside `components_`, so
    // the view holds only until nodes or components are added.
    const size_t length = lengthOf(node);
    if (length <= heldInNode) return {reinterpret_cast<const char*>(&node.bytes), length};
    return std::string_view(components_).substr(node.bytes, length);
}

ClaimedPaths::Node ClaimedPaths::nodeFor(std::string_view path, size_t start, size_t end, uint32_t parent) {
    // Unused bytes of the word stay zero, which `spells` relies on when it compares a short
    // component as one word. Slashes belong to the component they lead: "/a/bc" is held as "/a"
    // and "/bc".
    Node node{0, static_cast<uint32_t>(end - start), parent, 0};
    if (end - start <= heldInNode) {
        std::memcpy(&node.bytes, path.data() + start, end - start);
    } else {
        node.bytes = components_.size();
        components_.append(path.substr(start, end - start));
    }
    return node;
}

std::string ClaimedPaths::pathOf(uint32_t node) const {
    // The chain runs from the last component up, so the parts are joined in reverse. They carry
    // their own slashes, and no separator is added.
    std::vector<std::string_view> components;
    for (; node != noNode; node = nodes_[node].parent) components.push_back(componentOf(nodes_[node]));
    std::string path;
    for (auto component = components.rbegin(); component != components.rend(); ++component) path += *component;
    return path;
}

bool ClaimedPaths::spells(uint32_t node, std::string_view path, const Level* levels, size_t count) const {
    for (size_t level = count; level-- > 0;) {
        if (node == noNode) return false;
        const auto& entry = nodes_[node];
        const size_t start = level == 0 ? 0 : levels[level - 1].end;
        const size_t length = levels[level].end - start;
        // Lengths have to match before the bytes are compared, because the length also decides
        // whether `bytes` holds the text or an offset.
        if (lengthOf(entry) != length) return false;
        // Held in the node, the bytes compare as one word read from the path
        // as memcpy would have placed them.
        const char* bytes = path.data() + start;
        const bool same =
            length > heldInNode
                ? sameBytes(components_.data() + entry.bytes, bytes, length)
                : entry.bytes ==
                      (length == 8 ? loaded(bytes) : tailWord(bytes, length, path.data(), path.data() + path.size()));
        if (!same) return false;
        node = entry.parent;
    }
    // Chain and levels must run out together; a chain with folders left over spells a longer path.
    return node == noNode;
}

// Needs a table with at least one free slot, since only a free slot ends the search for a missing
// path. The stored hash rules out other paths cheaply, but equal hashes can belong to different
// paths, so `spells` decides.
uint32_t ClaimedPaths::find(std::string_view path, const Level* levels, size_t count) const {
    const uint32_t hash = levels[count - 1].hash;
    const size_t mask = slots_.size() - 1;
    for (size_t index = hash & mask;; index = (index + 1) & mask) {
        const uint64_t slot = slots_[index];
        if (slot == 0) return noNode;
        const auto node = static_cast<uint32_t>(slot) - 1;
        if (static_cast<uint32_t>(slot >> 32) == hash && spells(node, path, levels, count)) return node;
    }
}

// Neither looks for a duplicate nor grows the table, so the caller must have searched and made
// room first. Adding one to the number keeps a used slot from being 0: hash 5 and node 0 give
// 0x0000000500000001.
uint32_t ClaimedPaths::insert(uint32_t hash, const Node& node) {
    const auto number = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back(node);
    const size_t mask = slots_.size() - 1;
    size_t index = hash & mask;
    while (slots_[index] != 0) index = (index + 1) & mask;
    slots_[index] = (uint64_t{hash} << 32) | (number + 1);
    return number;
}

void ClaimedPaths::grow(size_t capacity) {
    // With nothing to carry over, the table is sized in place, in the
    // storage it already has.
    if (nodes_.empty()) {
        slots_.assign(capacity, 0);
        return;
    }
    // Each slot carries its full hash, so entries move without reading a node or a path. The
    // capacity has to be a power of two for the mask to work: hash 70 starts at slot 6 of 64, but
    // at slot 70 of 128.
    std::vector<uint64_t> old(capacity);
    old.swap(slots_);
    const size_t mask = capacity - 1;
    for (const auto slot : old) {
        if (slot == 0) continue;
        size_t index = (slot >> 32) & mask;
        while (slots_[index] != 0) index = (index + 1) & mask;
        slots_[index] = slot;
    }
}

// At most seven slots in ten in use keeps the probe runs short.
void ClaimedPaths::makeRoomFor(size_t added) {
    // Each node has one slot, so the nodes count the slots in use. With 64 slots, 44 nodes fit
    // (440 against 448) and a 45th doubles the table.
    const size_t used = nodes_.size();
    if ((used + added) * 10 <= slots_.size() * 7) return;
    size_t capacity = std::max<size_t>(64, slots_.size());
    while ((used + added) * 10 > capacity * 7) capacity *= 2;
    grow(capacity);
}

void ClaimedPaths::reserve(size_t paths) {
    // A path and, on average, a share of a folder above it.
    const size_t nodes = paths + paths / 4;
    // For 100 paths this plans 125 nodes, 256 slots and 1000 bytes of components. These are
    // estimates; `claimLevels` still makes room for each path.
    makeRoomFor(nodes);
    nodes_.reserve(nodes);
    components_.reserve(nodes * 8);
}

void ClaimedPaths::clear() {
    components_.clear();
    nodes_.clear();
    // Drops to no slots at all rather than zeroed ones; `makeRoomFor` sizes the table again at the
    // next claim.
    slots_.clear();
    rootClaimed_ = false;
    rootBeneath_ = 0;
    rootGranted_ = 0;
}

size_t ClaimedPaths::capacityBytes() const {
    return components_.capacity() + nodes_.capacity() * sizeof(Node) + slots_.capacity() * sizeof(uint64_t);
}

bool ClaimedPaths::isTabled(std::string_view path) {
    // The size limit keeps a component's length clear of `claimedBit`, which shares its field.
    return !path.empty() && path.size() < claimedBit && path != "/";
}

void ClaimedPaths::levelsOf(std::string_view path, std::vector<Level>& levels) {
    levels.clear();
    const char* begin = path.data();
    const char* end = begin + path.size();
    // Every "/" ends a folder but the first byte, and the second after a
    // leading "/" (the root has its own fields; "//a" names no folder "/").
    size_t at = begin[0] == '/' ? 2 : 1;
    // Whole words are tested while eight bytes still fit in the path. The lowest marked byte is
    // the earliest slash, so clearing the lowest bit each round yields the ends in ascending
    // order.
    if constexpr (littleEndian) {
        for (; at + 8 <= path.size(); at += 8)
            for (uint64_t found = slashes(loaded(begin + at)); found != 0; found &= found - 1)
                levels.push_back({static_cast<uint32_t>(at + std::countr_zero(found) / 8), 0});
    }
    for (; at < path.size(); ++at)
        if (begin[at] == '/') levels.push_back({static_cast<uint32_t>(at), 0});
    levels.push_back({static_cast<uint32_t>(path.size()), 0});

    // For "/a/bc" the ends are 2 and 5. `finished` works on a copy, so the running state goes on
    // unchanged into the next level.
    uint64_t state = hashSeed;
    size_t start = 0;
    for (auto& level : levels) {
        state = folded(state, begin + start, level.end - start, begin, end);
        level.hash = finished(state);
        start = level.end;
    }
}

int64_t ClaimedPaths::claimRoot(int64_t bytes) {
    // Paths claimed earlier keep their grants: with 30 bytes granted beneath, a root of 100 gets
    // 70.
    if (rootClaimed_) return 0;
    rootClaimed_ = true;
    rootGranted_ = std::max<int64_t>(0, bytes - rootBeneath_);
    return rootGranted_;
}

int64_t ClaimedPaths::claim(const OverviewSizedItem& item) {
    if (!isTabled(item.path)) return item.path == "/" ? claimRoot(item.bytes) : 0;
    // Everything but the root lies inside it.
    if (rootClaimed_) return 0;
    levelsOf(item.path, levels_);
    return claimLevels(item, levels_);
}

void ClaimedPaths::fetch(const OverviewSizedItem& item) {
    const auto& path = item.path;
    __builtin_prefetch(path.data());
    if (!path.empty()) __builtin_prefetch(path.data() + path.size() - 1);
}

void ClaimedPaths::prepare(const OverviewSizedItem& item, Prepared& prepared) const {
    auto& levels = prepared.levels;
    // Empty levels send `claimPrepared` down the ordinary route. Filled ones depend on the path
    // alone, so they stay right when claims in between add nodes or move the table.
    levels.clear();
    prepared.above = noNode;
    if (!isTabled(item.path) || rootClaimed_) return;
    levelsOf(item.path, levels);
    if (slots_.empty()) return;
    // The slots of the path and of the folder holding it: a claim looks
    // at both first.
    const size_t mask = slots_.size() - 1;
    __builtin_prefetch(&slots_[levels.back().hash & mask]);
    if (levels.size() > 1) __builtin_prefetch(&slots_[levels[levels.size() - 2].hash & mask]);
}

void ClaimedPaths::fetchAbove(Prepared& prepared, bool first) const {
    const auto& levels = prepared.levels;
    if (first) {
        if (levels.size() < 2 || slots_.empty()) return;
        const uint32_t hash = levels[levels.size() - 2].hash;
        // Looks at the first slot only and does not check the spelling, so `above` may stay unset
        // or belong to another path with the same hash. That wastes a fetch but never changes a
        // grant.
        const uint64_t slot = slots_[hash & (slots_.size() - 1)];
        if (slot == 0 || static_cast<uint32_t>(slot >> 32) != hash) return;
        prepared.above = static_cast<uint32_t>(slot) - 1;
    } else {
        if (prepared.above == noNode) return;
        prepared.above = nodes_[prepared.above].parent;
        if (prepared.above == noNode) return;
    }
    __builtin_prefetch(&nodes_[prepared.above]);
}

int64_t ClaimedPaths::claimPrepared(const OverviewSizedItem& item, const Prepared& prepared) {
    // Prepared before the root was claimed, or not tabled at all.
    if (prepared.levels.empty()) return claim(item);
    // The root may have been claimed since the levels were cut.
    if (rootClaimed_) return 0;
    return claimLevels(item, prepared.levels);
}

int64_t ClaimedPaths::claimLevels(const OverviewSizedItem& item, const std::vector<Level>& levels) {
    const std::string_view path = item.path;
    const size_t count = levels.size();
    // Node numbers hold 32 bits.
    if (nodes_.size() + count >= noNode) throw std::length_error("too many claimed paths");
    // Must come before the first look-up, which needs slots, and covers the inserts below, at most
    // one per level.
    makeRoomFor(count);

    uint32_t own = find(path, levels.data(), count);
    if (own != noNode && isClaimed(nodes_[own])) return 0;
    // The nearest folder above that has a node; every folder above that one
    // has a node too, reached through the chain.
    size_t known = count - 1;
    // With "/a" known and "/a/b/c" claimed, the search stops with `known` at 1, and levels 1 and 2
    // are inserted below.
    uint32_t parent = noNode;
    if (own != noNode) {
        parent = nodes_[own].parent;
    } else {
        for (; known > 0; --known) {
            parent = find(path, levels.data(), known);
            if (parent != noNode) break;
        }
    }
    for (uint32_t above = parent; above != noNode; above = nodes_[above].parent)
        if (isClaimed(nodes_[above])) return 0;

    // If "/a/b" was granted 30, the node of "/a" holds 30, and claiming "/a" at 100 grants 70. At
    // 20 the grant would be 0.
    const int64_t granted = std::max<int64_t>(0, item.bytes - (own == noNode ? 0 : nodes_[own].value));
    if (own == noNode) {
        for (size_t level = known; level < count; ++level) {
            const size_t start = level == 0 ? 0 : levels[level - 1].end;
            parent = insert(levels[level].hash, nodeFor(path, start, levels[level].end, parent));
        }
        own = parent;
    }
    // Taken after the inserts, as they can move the nodes. From here the value is the node's own
    // grant; the sum beneath is no longer needed, since nothing more is granted inside a claimed
    // folder.
    auto& node = nodes_[own];
    node.value = granted;
    node.length |= claimedBit;
    // Folders above add only the new grant: 70 on top of the earlier 30 makes the full 100.
    for (uint32_t above = node.parent; above != noNode; above = nodes_[above].parent)
        nodes_[above].value = ByteCount::sum(nodes_[above].value, granted);
    // Relative paths do not lower what the root can be granted later.
    if (path.front() == '/') rootBeneath_ = ByteCount::sum(rootBeneath_, granted);
    return granted;
}

bool ClaimedPaths::operator==(const ClaimedPaths& other) const {
    const auto grants = [](const ClaimedPaths& register_) {
        // Compared by spelled-out path, as node numbers depend on the order of claims. Folders
        // that were never claimed themselves are left out.
        std::map<std::string, int64_t> claimed;
        for (uint32_t node = 0; node < register_.nodes_.size(); ++node)
            if (isClaimed(register_.nodes_[node]))
                claimed.emplace(register_.pathOf(node), register_.nodes_[node].value);
        return claimed;
    };
    return rootClaimed_ == other.rootClaimed_ && (!rootClaimed_ || rootGranted_ == other.rootGranted_) &&
           grants(*this) == grants(other);
}

// ---- Breakdown --------------------------------------------------------------

OverviewBreakdown::OverviewBreakdown(int64_t total, int64_t free,
                                     const std::map<OverviewCategory, OverviewCategorySource>& sources)
    : totalBytes(std::max<int64_t>(total, 0)), freeBytes(std::clamp<int64_t>(free, 0, totalBytes)) {
    // A total of 100 with 130 free gives 100 free and 0 used. The initializer of `freeBytes` reads
    // `totalBytes`, which must stay declared before it.
    usedBytes = totalBytes - freeBytes;

    ThreadScratch<ClaimedPaths> claimed;
    size_t offered = 0;
    for (const auto& [category, source] : sources)
        if (source.kind == OverviewCategorySource::Kind::live) offered += source.items.size();
    claimed->reserve(offered);
    // Follows the category list, not the map: of two categories offering the same path, the
    // earlier one in the list gets the bytes.
    for (const auto category : allOverviewCategories) {
        const auto source = sources.find(category);
        if (source == sources.end() || source->second.kind != OverviewCategorySource::Kind::live) continue;
        const auto& items = source->second.items;
        int64_t granted = 0;
        claimed->claimEach(
            items.size(), [&](size_t index) -> const OverviewSizedItem& { return items[index]; },
            [&](size_t, int64_t bytes) { granted = ByteCount::sum(granted, bytes); });
        categoryBytes[category] = granted;
        int64_t listed = 0;
        for (const auto& item : items) listed = listedSum(listed, item);
        listedBytes[category] = listed;
    }

    // With 100 used and 60 granted to live rows, 40 are left: a recorded 30 gets 30, and a
    // recorded 25 after it gets only 10.
    int64_t left = std::max<int64_t>(0, usedBytes - sortedBytes());
    for (const auto category : allOverviewCategories) {
        const auto source = sources.find(category);
        if (source == sources.end() || source->second.kind != OverviewCategorySource::Kind::recorded) continue;
        const int64_t granted = std::min(std::max<int64_t>(source->second.recordedBytes, 0), left);
        categoryBytes[category] = granted;
        left -= granted;
    }
}

int64_t OverviewBreakdown::sortedBytes() const {
    int64_t total = 0;
    for (const auto& [category, bytes] : categoryBytes) total = ByteCount::sum(total, bytes);
    return total;
}

int64_t OverviewBreakdown::everythingElseBytes() const {
    return std::max<int64_t>(0, usedBytes - sortedBytes());
}

int64_t OverviewBreakdown::bytes(OverviewCategory category) const {
    const auto found = categoryBytes.find(category);
    return found == categoryBytes.end() ? 0 : found->second;
}

int64_t OverviewBreakdown::listed(OverviewCategory category) const {
    const auto found = listedBytes.find(category);
    return found == listedBytes.end() ? 0 : found->second;
}

int64_t OverviewBreakdown::listedSum(int64_t listed, const OverviewSizedItem& item) {
    // `bytes` is a public field, so it can be negative despite the constructor's clamp.
    return item.path.empty() ? listed : ByteCount::sum(listed, std::max<int64_t>(item.bytes, 0));
}

double OverviewBreakdown::share(int64_t bytes) const {
    // Of a total of 200, 50 bytes give 0.25 and 250 give 1. An empty breakdown gives 0 instead of
    // dividing by zero.
    if (totalBytes <= 0) return 0;
    const double quotient = static_cast<double>(bytes) / static_cast<double>(totalBytes);
    if (std::isnan(quotient) || quotient < 0) return 0;
    return std::min(quotient, 1.0);
}

}  // namespace vantorel
