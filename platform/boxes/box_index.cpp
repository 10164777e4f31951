// The open-addressing key index of a box.
#include "platform/boxes/box_index.h"

#include <QtEndian>

#include <cstring>
#include <new>

#include <sys/mman.h>

namespace korvanta::platform::boxes {
namespace {

// Frame layout facts the index relies on: the key type at byte 4, an integer key's u32 at
// byte 5, a text key's length at byte 5 and its bytes from byte 6.
constexpr qsizetype kKeyTypeAt = 4;
constexpr qsizetype kKeyAt = 5;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

bool sameKey(const char* image, qint64 a, qint64 b) noexcept {
    const char* fa = image + a;
    const char* fb = image + b;
    if (fa[kKeyTypeAt] != fb[kKeyTypeAt]) {
        return false;
    }
    if (fa[kKeyTypeAt] == 0) {
        return std::memcmp(fa + kKeyAt, fb + kKeyAt, 4) == 0;
    }
    const auto n = static_cast<unsigned char>(fa[kKeyAt]);
    return n == static_cast<unsigned char>(fb[kKeyAt]) && std::memcmp(fa + kKeyAt + 1, fb + kKeyAt + 1, n) == 0;
}

} // namespace

BoxIndex::Table BoxIndex::Table::allocate(std::size_t count, bool zero) {
    Table table;
    const std::size_t bytes = count * sizeof(Entry);
    if (bytes >= kHugePage) {
        // A large table goes on huge pages where the system lends them on request: a few
        // faults instead of one per 4 KiB page as it fills (each costly, the more so in a
        // virtual machine), and fewer translation misses as keys land all over it.
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = std::aligned_alloc(kHugePage, rounded);
        if (p) {
#ifdef MADV_HUGEPAGE
            ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
            if (zero) {
                std::memset(p, 0, bytes);
            }
        }
        table.data_.reset(static_cast<Entry*>(p));
    } else {
        table.data_.reset(static_cast<Entry*>(zero ? std::calloc(count, sizeof(Entry)) : std::malloc(bytes)));
    }
    if (!table.data_) {
        throw std::bad_alloc();
    }
    table.count_ = count;
    return table;
}

quint64 BoxIndex::homeOf(const char* image, const Entry& e, quint64 mask) noexcept {
    if (mask <= kTagMask) {
        return e.tag() & mask;
    }
    return frameKeyHash(image + e.offset()) & mask;
}

void BoxIndex::reserve(const char* image, qsizetype count) {
    if (count * 2 <= static_cast<qsizetype>(slots_.size())) {
        return;
    }
    qsizetype capacity = 16;
    while (capacity < count * 2) {
        capacity *= 2;
    }
    if (capacity <= static_cast<qsizetype>(slots_.size())) {
        return;
    }
    Table old = std::move(slots_);
    slots_ = Table::zeroed(static_cast<std::size_t>(capacity));
    const quint64 mask = static_cast<quint64>(capacity - 1);
    for (const Entry& e : old) {
        if (!e.empty()) {
            quint64 i = homeOf(image, e, mask);
            while (!slots_[i].empty()) {
                i = (i + 1) & mask;
            }
            slots_[i] = e;
        }
    }
}

void BoxIndex::grow(const char* image) {
    reserve(image, qMax<qsizetype>(8, size_ * 2));
}

void BoxIndex::clear() noexcept {
    slots_ = Table();
    size_ = 0;
}

template <typename Match>
qsizetype BoxIndex::probe(quint64 hash, Match match) const noexcept {
    if (slots_.empty()) {
        return -1;
    }
    const quint64 mask = slots_.size() - 1;
    for (quint64 i = hash & mask;; i = (i + 1) & mask) {
        const Entry& e = slots_[i];
        if (e.empty()) {
            return -1;
        }
        if (e.tag() == (hash & kTagMask) && match(e)) {
            return static_cast<qsizetype>(i);
        }
    }
}

qsizetype BoxIndex::findSlot(const char* image, qint64 offset, quint64 hash) const noexcept {
    return probe(hash, [&](const Entry& e) { return sameKey(image, e.offset(), offset); });
}

const BoxIndex::Entry* BoxIndex::findText(const char* image, const char* key, qsizetype size,
                                          quint64 hash) const noexcept {
    const qsizetype slot = probe(hash, [&](const Entry& e) {
        const char* frame = image + e.offset();
        return frame[kKeyTypeAt] == 1 && static_cast<unsigned char>(frame[kKeyAt]) == size &&
               std::memcmp(frame + kKeyAt + 1, key, static_cast<size_t>(size)) == 0;
    });
    return slot < 0 ? nullptr : &slots_[static_cast<std::size_t>(slot)];
}

const BoxIndex::Entry* BoxIndex::findInteger(const char* image, quint32 key, quint64 hash) const noexcept {
    const qsizetype slot = probe(hash, [&](const Entry& e) {
        const char* frame = image + e.offset();
        return frame[kKeyTypeAt] == 0 && qFromLittleEndian<quint32>(frame + kKeyAt) == key;
    });
    return slot < 0 ? nullptr : &slots_[static_cast<std::size_t>(slot)];
}

bool BoxIndex::insertProbing(const char* image, qint64 offset, quint64 hash, Entry* replaced) {
    if ((size_ + 1) * 2 > static_cast<qsizetype>(slots_.size())) {
        grow(image);
    }
    const quint64 mask = slots_.size() - 1;
    for (quint64 i = hash & mask;; i = (i + 1) & mask) {
        Entry& e = slots_[i];
        if (e.empty()) {
            e = Entry::of(hash, offset);
            ++size_;
            return false;
        }
        if (e.tag() == (hash & kTagMask) && sameKey(image, e.offset(), offset)) {
            if (replaced) {
                *replaced = e;
            }
            e.moveTo(offset);
            return true;
        }
    }
}

qsizetype BoxIndex::apply(const char* image, const Pending* frames, qsizetype count) {
    if (!fits(size_ + count, slots_.size())) {
        reserve(image, qMax(size_ + count, size_ * 2));
    }
    // The table's shape in locals: stores into its entries cannot then make the compiler read
    // the members again for every frame. The table has room for every frame, so a probe always
    // ends at a free slot.
    Entry* const table = slots_.begin();
    const quint64 mask = slots_.size() - 1;
    qsizetype size = size_;
    qsizetype replaced = 0;
    for (const Pending* f = frames; f != frames + count; ++f) {
        if (f->hasValue) {
            // A free slot met before any entry of the same hash means a new key; the key
            // comparison is left to the general insert.
            const quint64 tag = f->hash & kTagMask;
            quint64 i = f->hash & mask;
            while (!table[i].empty() && table[i].tag() != tag) {
                i = (i + 1) & mask;
            }
            if (table[i].empty()) {
                table[i] = Entry::of(f->hash, f->offset);
                ++size;
                continue;
            }
            size_ = size;
            replaced += insertProbing(image, f->offset, f->hash, nullptr) ? 1 : 0;
        } else {
            size_ = size;
            replaced += remove(image, f->offset, f->hash, nullptr) ? 1 : 0;
        }
        size = size_;
    }
    size_ = size;
    return replaced;
}

bool BoxIndex::remove(const char* image, qint64 offset, quint64 hash, Entry* removed) noexcept {
    const qsizetype found = findSlot(image, offset, hash);
    if (found < 0) {
        return false;
    }
    if (removed) {
        *removed = slots_[static_cast<std::size_t>(found)];
    }
    // Backward-shift deletion keeps every probe chain unbroken without tombstones.
    const quint64 mask = slots_.size() - 1;
    quint64 hole = static_cast<quint64>(found);
    for (quint64 j = (hole + 1) & mask; !slots_[j].empty(); j = (j + 1) & mask) {
        const quint64 home = homeOf(image, slots_[j], mask);
        // Move j into the hole when its home does not lie cyclically in (hole, j].
        const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!between) {
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    slots_[hole] = Entry{};
    --size_;
    return true;
}

} // namespace korvanta::platform::boxes
