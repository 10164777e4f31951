// BoxIndex: the key -> frame index of an open box. An open-addressing table (linear probing,
// backward-shift deletion) whose entries hold only a hash and the live frame's offset and
// length; keys are compared against the frame bytes in the box's memory image, so loading a
// box allocates nothing per key.
#pragma once

#include <QtEndian>
#include <QtGlobal>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace korvanta::platform::boxes {

class BoxIndex {
public:
    // 16 bytes: the low half of the key's hash (enough for any table size), the frame's
    // length and offset.
    // Trivial, so a new table is cleared in one memset; Entry{} is an empty slot.
    struct Entry {
        quint32 hash;
        quint32 length; // 0 marks an empty slot (frames are at least 8 bytes)
        qint64 offset;
    };

    // Hashes of a text key's UTF-8 bytes and of an integer key; the two never compare equal.
    // Inline: a box being opened hashes every key it holds.
    static quint64 textHash(const char* key, qsizetype size) noexcept;
    static quint64 integerHash(quint32 key) noexcept;

    qsizetype size() const noexcept { return size_; }
    // Hints the slot a hash starts probing at into the cache (bulk loading).
    void prefetch(quint64 hash) const noexcept {
        if (!slots_.empty()) {
            __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
        }
    }
    void reserve(qsizetype count);
    void clear() noexcept;

    // image is the box's bytes; every entry's frame lies inside it.
    const Entry* findText(const char* image, const char* key, qsizetype size, quint64 hash) const noexcept;
    const Entry* findInteger(const char* image, quint32 key, quint64 hash) const noexcept;

    // Sets the key of the frame at offset (whose key bytes are already in image); answers the
    // entry it replaced, if any.
    // Inline for its commonest case, a new key whose home slot is free.
    bool insert(const char* image, qint64 offset, quint32 length, quint64 hash, Entry* replaced);
    // Removes the key of the frame at offset; answers whether it was there.
    bool remove(const char* image, qint64 offset, quint64 hash, Entry* removed) noexcept;

    template <typename F>
    void forEach(F f) const {
        for (const Entry& e : slots_) {
            if (e.length) {
                f(e);
            }
        }
    }
    template <typename F>
    void forEachMutable(F f) {
        for (Entry& e : slots_) {
            if (e.length) {
                f(e);
            }
        }
    }

private:
    // The slot of the first entry with this hash that `match` accepts, or -1: one linear probe
    // from the hash's home slot up to the first empty slot.
    template <typename Match>
    qsizetype probe(quint64 hash, Match match) const noexcept;
    qsizetype findSlot(const char* image, qint64 offset, quint64 hash) const noexcept;
    bool insertProbing(const char* image, qint64 offset, quint32 length, quint64 hash, Entry* replaced);
    void grow();

    // The slots: a zeroed allocation (calloc, which spares clearing memory fresh from the
    // system; huge pages for a large table) rather than a vector that would write every empty
    // entry one by one.
    class Table {
    public:
        Table() = default;
        static Table zeroed(std::size_t count);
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

// The last 0..7 bytes of a key, little-endian, without a byte loop (whose stores would stall
// the load that follows): one overlapping load when the key has 8 bytes or more, else pieces.
inline quint64 keyTailBytes(const char* key, qsizetype total, qsizetype rest) noexcept {
    if (rest == 0) {
        return 0;
    }
    if (total >= 8) {
        quint64 v;
        std::memcpy(&v, key + rest - 8, 8);
        return qFromLittleEndian(v) >> (64 - 8 * rest);
    }
    const auto* p = reinterpret_cast<const unsigned char*>(key);
    quint64 v = 0;
    qsizetype at = 0;
    if (rest >= 4) {
        v = qFromLittleEndian<quint32>(p);
        at = 4;
    }
    if (rest - at >= 2) {
        v |= static_cast<quint64>(qFromLittleEndian<quint16>(p + at)) << (8 * at);
        at += 2;
    }
    if (rest - at == 1) {
        v |= static_cast<quint64>(p[at]) << (8 * at);
    }
    return v;
}

} // namespace detail

inline quint64 BoxIndex::textHash(const char* key, qsizetype size) noexcept {
    // One multiply per 8 bytes; the full mix at the end spreads every bit over the slot bits.
    const qsizetype total = size;
    quint64 h = 0x9E3779B97F4A7C15ULL ^ static_cast<quint64>(size);
    while (size >= 8) {
        quint64 v;
        std::memcpy(&v, key, 8);
        h = (h ^ qFromLittleEndian(v)) * 0xff51afd7ed558ccdULL;
        h ^= h >> 29;
        key += 8;
        size -= 8;
    }
    return detail::mixHash(h ^ detail::keyTailBytes(key, total, size) ^ 0x1);
}

inline bool BoxIndex::insert(const char* image, qint64 offset, quint32 length, quint64 hash, Entry* replaced) {
    // A free home slot means the key is absent: a key's probe from its home slot never
    // crosses a free slot.
    if ((size_ + 1) * 2 <= static_cast<qsizetype>(slots_.size())) {
        Entry& e = slots_[hash & (slots_.size() - 1)];
        if (!e.length) {
            e = Entry{static_cast<quint32>(hash), length, offset};
            ++size_;
            return false;
        }
    }
    return insertProbing(image, offset, length, hash, replaced);
}

inline quint64 BoxIndex::integerHash(quint32 key) noexcept {
    return detail::mixHash(static_cast<quint64>(key) << 1);
}

} // namespace korvanta::platform::boxes
