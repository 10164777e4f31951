// BoxIndex: the key -> frame index of an open box. An open-addressing table (linear probing,
// backward-shift deletion) whose entries hold only a tag of the key's hash and the live frame's
// offset; keys are compared against the frame bytes in the box's memory image (and a frame's
// length is read there), so loading a box allocates nothing per key.
#pragma once

#include <QtEndian>
#include <QtGlobal>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace korvanta::platform::boxes {

class BoxIndex {
public:
    // The low bits of a key's hash an entry keeps: enough to pass over nearly every other key
    // without a look at its frame, and the home slot of any table of up to 2^24 slots; a larger
    // table hashes the key in the frame again to find an entry's home slot.
    static constexpr int kTagBits = 24;
    static constexpr quint64 kTagMask = (quint64{1} << kTagBits) - 1;
    // The largest frame offset an entry holds (a terabyte: far beyond any box kept in memory).
    static constexpr qint64 kMaxOffset = (qint64{1} << (64 - kTagBits)) - 2;

    // 8 bytes: the frame's offset plus one above the tag, so an empty slot is all zeros.
    // Trivial, so a new table is cleared in one memset; Entry{} is an empty slot.
    struct Entry {
        quint64 bits;

        static Entry of(quint64 hash, qint64 offset) noexcept {
            return Entry{(static_cast<quint64>(offset + 1) << kTagBits) | (hash & kTagMask)};
        }
        bool empty() const noexcept { return bits == 0; }
        qint64 offset() const noexcept { return static_cast<qint64>(bits >> kTagBits) - 1; }
        quint64 tag() const noexcept { return bits & kTagMask; }
        // The same key's frame, moved to offset (compaction).
        void moveTo(qint64 offset) noexcept { bits = (static_cast<quint64>(offset + 1) << kTagBits) | tag(); }
        // The frame's length, its first four bytes.
        quint32 length(const char* image) const noexcept { return qFromLittleEndian<quint32>(image + offset()); }
    };

    // A table saved beside the box (see BoxCheckMark) is its slots' bytes as they lie in memory:
    // per slot the entry's bits, little-endian, no pointers. Its layout number
    // changes whenever the hashes or the entry do, so a table saved by another layout is never
    // taken. Only a little-endian processor saves or takes one.
    static constexpr quint32 kSavedLayout = 2;
    static constexpr bool kCanSave = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    std::size_t slotCount() const noexcept { return slots_.size(); }
    const char* slotBytes() const noexcept { return reinterpret_cast<const char*>(slots_.begin()); }
    // Replaces the table by one of slotCount slots (a power of two, at least twice size) holding
    // size keys, whose bytes fill(char* bytes, std::size_t byteCount) writes and vouches for
    // (the table is taken as it is: a pass over it to check its entries would cost about as
    // much as reading it); when fill answers false the index is left empty. Answers what fill
    // answered.
    template <typename Fill>
    bool adopt(std::size_t slotCount, qsizetype size, Fill fill);

    // Hashes of a text key's UTF-8 bytes and of an integer key (an integer key and a text key
    // with the same hash are told apart by the key type in their frames).
    // Inline: a box being opened hashes every key it holds.
    static quint64 textHash(const char* key, qsizetype size) noexcept;
    static quint64 integerHash(quint32 key) noexcept;
    // The hash of the key of the frame at frame (a text key's UTF-8 bytes or an integer key).
    static quint64 frameKeyHash(const char* frame) noexcept;

    // The slot the entry of a frame in image starts its probe at, in a table of mask + 1 slots:
    // its key's hash & mask, from the tag alone where that holds enough bits.
    static quint64 homeOf(const char* image, const Entry& e, quint64 mask) noexcept;

    qsizetype size() const noexcept { return size_; }
    // Hints the slot a hash starts probing at into the cache (bulk loading).
    void prefetch(quint64 hash) const noexcept {
        if (!slots_.empty()) {
            __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
        }
    }
    // Room for count keys of the frames in image.
    void reserve(const char* image, qsizetype count);
    void clear() noexcept;

    // image is the box's bytes; every entry's frame lies inside it.
    const Entry* findText(const char* image, const char* key, qsizetype size, quint64 hash) const noexcept;
    const Entry* findInteger(const char* image, quint32 key, quint64 hash) const noexcept;

    // Sets the key of the frame at offset (whose key bytes are already in image); answers the
    // entry it replaced, if any.
    // Inline for its commonest case, a new key whose home slot is free.
    bool insert(const char* image, qint64 offset, quint64 hash, Entry* replaced);
    // Removes the key of the frame at offset; answers whether it was there.
    bool remove(const char* image, qint64 offset, quint64 hash, Entry* removed) noexcept;

    // A frame handed to the index in bulk (loading): where it is, its key's hash and whether it
    // holds a value (a delete frame otherwise).
    struct Pending {
        qint64 offset;
        quint64 hash;
        bool hasValue;
    };
    // Sets or deletes the keys of the frames in order, exactly as insert() and remove() one by
    // one would; answers how many keys they replaced or deleted. The table grows at most once,
    // beforehand, and a new key costs a probe of its own slots and one store, without a call.
    qsizetype apply(const char* image, const Pending* frames, qsizetype count);

    template <typename F>
    void forEach(F f) const {
        for (const Entry& e : slots_) {
            if (!e.empty()) {
                f(e);
            }
        }
    }
    template <typename F>
    void forEachMutable(F f) {
        for (Entry& e : slots_) {
            if (!e.empty()) {
                f(e);
            }
        }
    }

private:
    // Whether count keys may live in a table of this many slots: at most half full.
    static bool fits(qsizetype count, std::size_t slotCount) noexcept {
        return static_cast<std::size_t>(count) * 2 <= slotCount;
    }
    // The slot of the first entry with this hash that `match` accepts, or -1: one linear probe
    // from the hash's home slot up to the first empty slot.
    template <typename Match>
    qsizetype probe(quint64 hash, Match match) const noexcept;
    qsizetype findSlot(const char* image, qint64 offset, quint64 hash) const noexcept;
    bool insertProbing(const char* image, qint64 offset, quint64 hash, Entry* replaced);
    void grow(const char* image);

    // The slots: a zeroed allocation (calloc, which spares clearing memory fresh from the
    // system; huge pages for a large table) rather than a vector that would write every empty
    // entry one by one.
    class Table {
    public:
        Table() = default;
        static Table zeroed(std::size_t count) { return allocate(count, true); }
        // Its slots left as they come (for a table about to be written whole).
        static Table allocate(std::size_t count, bool zero);
        std::size_t size() const noexcept { return count_; }
        bool empty() const noexcept { return count_ == 0; }
        Entry& operator[](std::size_t i) noexcept { return data_.get()[i]; }
        const Entry& operator[](std::size_t i) const noexcept { return data_.get()[i]; }
        Entry* begin() noexcept { return data_.get(); }
        Entry* end() noexcept { return data_.get() + count_; }
        const Entry* begin() const noexcept { return data_.get(); }
        const Entry* end() const noexcept { return data_.get() + count_; }

    private:
        struct Free {
            void operator()(Entry* p) const noexcept { std::free(p); }
        };
        std::unique_ptr<Entry, Free> data_;
        std::size_t count_ = 0;
    };

    Table slots_;
    qsizetype size_ = 0;
};

namespace detail {

inline quint64 mixHash(quint64 h) noexcept {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// The 128-bit product of a and b folded to 64 bits: one multiply that spreads every bit of
// both over the result.
inline quint64 foldedProduct(quint64 a, quint64 b) noexcept {
    __extension__ using Wide = unsigned __int128;
    const Wide r = static_cast<Wide>(a) * b;
    return static_cast<quint64>(r) ^ static_cast<quint64>(r >> 64);
}

inline quint64 load64(const char* p) noexcept {
    quint64 v;
    std::memcpy(&v, p, 8);
    return qFromLittleEndian(v);
}

inline quint64 load32(const char* p) noexcept {
    quint32 v;
    std::memcpy(&v, p, 4);
    return qFromLittleEndian(v);
}

} // namespace detail

inline quint64 BoxIndex::textHash(const char* key, qsizetype size) noexcept {
    // Keys of up to 16 bytes (nearly all) take two overlapping loads that between them hold
    // every byte, and two multiplies; no loop and no byte-wise tail. Longer keys fold in 16
    // bytes per multiply first.
    constexpr quint64 kSeed0 = 0xa0761d6478bd642fULL;
    constexpr quint64 kSeed1 = 0xe7037ed1a0b428dbULL;
    constexpr quint64 kSeed2 = 0x8ebc6af09c88c6e3ULL;
    quint64 seed = kSeed0 ^ static_cast<quint64>(size);
    quint64 a;
    quint64 b;
    if (size <= 16) {
        if (size >= 8) {
            a = detail::load64(key);
            b = detail::load64(key + size - 8);
        } else if (size >= 4) {
            a = detail::load32(key);
            b = detail::load32(key + size - 4);
        } else if (size > 0) {
            const auto* p = reinterpret_cast<const unsigned char*>(key);
            a = (quint64{p[0]} << 16) | (quint64{p[size >> 1]} << 8) | p[size - 1];
            b = 0;
        } else {
            a = 0;
            b = 0;
        }
    } else {
        const char* p = key;
        qsizetype left = size;
        while (left > 16) {
            seed = detail::foldedProduct(detail::load64(p) ^ kSeed1, detail::load64(p + 8) ^ seed);
            p += 16;
            left -= 16;
        }
        a = detail::load64(key + size - 16);
        b = detail::load64(key + size - 8);
    }
    return detail::foldedProduct(kSeed2 ^ static_cast<quint64>(size), detail::foldedProduct(a ^ kSeed1, b ^ seed));
}

inline bool BoxIndex::insert(const char* image, qint64 offset, quint64 hash, Entry* replaced) {
    // A free home slot means the key is absent: a key's probe from its home slot never
    // crosses a free slot.
    if ((size_ + 1) * 2 <= static_cast<qsizetype>(slots_.size())) {
        Entry& e = slots_[hash & (slots_.size() - 1)];
        if (e.empty()) {
            e = Entry::of(hash, offset);
            ++size_;
            return false;
        }
    }
    return insertProbing(image, offset, hash, replaced);
}

template <typename Fill>
bool BoxIndex::adopt(std::size_t slotCount, qsizetype size, Fill fill) {
    static_assert(sizeof(Entry) == 8);
    clear();
    Table table = Table::allocate(slotCount, false);
    if (!fits(size, slotCount) || !fill(reinterpret_cast<char*>(table.begin()), slotCount * sizeof(Entry))) {
        return false;
    }
    slots_ = std::move(table);
    size_ = size;
    return true;
}

inline quint64 BoxIndex::integerHash(quint32 key) noexcept {
    return detail::mixHash(static_cast<quint64>(key) << 1);
}

inline quint64 BoxIndex::frameKeyHash(const char* frame) noexcept {
    // Length (4), key type (0: integer, 1: text), then the u32, or the byte count and the bytes.
    return frame[4] == 0 ? integerHash(qFromLittleEndian<quint32>(frame + 5))
                         : textHash(frame + 6, static_cast<unsigned char>(frame[5]));
}

} // namespace korvanta::platform::boxes
