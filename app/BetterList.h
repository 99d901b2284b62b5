#pragma once
// A growable list that exposes its backing array and item count, and never
// wastes an outgrown array: every array a list gives up goes into a pool
// shared by all lists of the same element type, keyed by exact length, and
// every array a list needs is taken from that pool first. Lengths that sit
// unused for a long time are emptied one per frame at most, during ordinary
// requests, so a program that never asks for arrays never pays for it.
//
// Arrays are `Array<T>`: shared storage plus its length, so `list.buffer[i]`
// and `list.buffer.length` read like a managed array, and `buffer.data.get()`
// identifies the storage itself (the pool hands out the same storage again).
//
// Arrays handed to the pool are not cleared: a reused array still holds its
// earlier items until they are overwritten.
//
// ToArray returns the list's own buffer, not a copy. It is valid only until
// the list's next change: the next growth hands it to the pool, where another
// list of the same element type may take it and overwrite it.
//
// Main thread only: the pool is static per element type and takes no lock.
#include <algorithm>
#include <climits>
#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/time/Time.h"

namespace VKFramework {

// A fixed-length array with shared storage. Copies alias the same storage,
// which is what lets ToArray hand out the list's buffer without a copy.
template <typename T>
struct Array {
    std::shared_ptr<T[]> data;
    int length = 0;

    Array() = default;
    Array(std::nullptr_t) {}
    // Value-initialised, so a fresh array reads as T{} in every slot.
    explicit Array(int n) : data(n > 0 ? new T[n]() : nullptr), length(n > 0 ? n : 0) {}
    Array(const Array&) = default;
    Array& operator=(const Array&) = default;
    Array(Array&& other) noexcept : data(std::move(other.data)), length(std::exchange(other.length, 0)) {}
    Array& operator=(Array&& other) noexcept {
        data = std::move(other.data);
        length = std::exchange(other.length, 0);
        return *this;
    }

    // Checked like a managed array: out of range throws instead of corrupting.
    T& operator[](int i) const {
        if (!data || i < 0 || i >= length)
            throw engine::ArgumentError("array index " + std::to_string(i) + " out of range (length " +
                                        std::to_string(length) + ")");
        return data[i];
    }
    T* get() const { return data.get(); }
    T* begin() const { return data.get(); }
    T* end() const { return data.get() + (data ? length : 0); }
    explicit operator bool() const { return data != nullptr; }
    friend bool operator==(const Array& a, std::nullptr_t) { return a.data == nullptr; }
};

// The minimal growable array that holds the pool's nodes, sorted by the pool.
template <typename T>
class BufferPoolNodeList {
public:
    Array<T> buffer;
    int size = 0;

    void Add(T item) {
        if (!buffer || size == buffer.length) EnsureCapacity();
        buffer.data[size++] = std::move(item);
    }
    // An index outside 0 .. size-1 appends instead.
    void Insert(int index, T item) {
        if (index < 0 || index >= size) {
            Add(std::move(item));
            return;
        }
        if (size == buffer.length) EnsureCapacity();
        for (int i = size; i > index; --i) buffer.data[i] = std::move(buffer.data[i - 1]);
        buffer.data[index] = std::move(item);
        ++size;
    }
    int Count() const { return size; }
    // Doubles the length (4 from nothing), moving the items over.
    void EnsureCapacity() {
        Array<T> grown(buffer ? buffer.length * 2 : 4);
        for (int i = 0; i < size; ++i) grown.data[i] = std::move(buffer.data[i]);
        buffer = std::move(grown);
    }
    void Reset() {
        buffer = nullptr;
        size = 0;
    }
};

template <typename T>
class BetterList {
public:
    // Positive when left belongs after right.
    using CompareFunc = std::function<int(const T&, const T&)>;

    // One per array length; its idle arrays stay in the order they came in.
    class BufferPoolNode {
    public:
        int bufferLength = 0;
        int lastUsedFrame = 0;
        std::list<Array<T>> bufferPool;
    };

    struct PoolNodeCompare {
        int Compare(const BufferPoolNode& x, const BufferPoolNode& y) const {
            return x.bufferLength - y.bufferLength;
        }
    };

    // Frames of disuse after which a length's idle arrays are dropped.
    static constexpr int collectCondition = 12000;

    // Where the pool reads the current frame; tests put a fake clock here.
    static inline std::function<int()> FrameSource = &engine::Time::frameCount;

    Array<T> buffer;
    int size = 0;

    BetterList() = default;
    // Copies would share one buffer and both give it to the pool; moves only.
    BetterList(const BetterList&) = delete;
    BetterList& operator=(const BetterList&) = delete;
    BetterList(BetterList&& other) noexcept : buffer(std::move(other.buffer)), size(std::exchange(other.size, 0)) {}
    BetterList& operator=(BetterList&& other) noexcept {
        buffer = std::move(other.buffer);
        size = std::exchange(other.size, 0);
        return *this;
    }
    // The buffer is freed, not pooled, like an array the collector takes.
    ~BetterList() = default;

    int capacity() const { return buffer.length; }

    // Slot i of the buffer: checked against the buffer's length, not size.
    T& operator[](int i) { return At(i); }
    const T& operator[](int i) const { return At(i); }

    // Steps over slots 0 .. size-1, reading the list's buffer and size again
    // at every step: an item removed or added while looping changes what is
    // left to visit, and a loop never reads past the items in use.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        Iterator() = default;
        Iterator(const BetterList* list, int index) : mList(list), mIndex(index) {}

        T& operator*() const { return mList->buffer.data[mIndex]; }
        T* operator->() const { return &mList->buffer.data[mIndex]; }
        Iterator& operator++() {
            ++mIndex;
            return *this;
        }
        Iterator operator++(int) {
            Iterator was = *this;
            ++mIndex;
            return was;
        }
        // Every position at or past the end is the end.
        friend bool operator==(const Iterator& a, const Iterator& b) {
            const bool aDone = a.AtEnd();
            const bool bDone = b.AtEnd();
            return aDone || bDone ? aDone == bDone : a.mIndex == b.mIndex;
        }

    private:
        bool AtEnd() const { return !mList || !mList->buffer || mIndex >= mList->size; }
        const BetterList* mList = nullptr;
        int mIndex = 0;
    };

    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(); }

    void Reserve(int capacity) {
        if (!buffer || buffer.length < capacity) AllocateMore(capacity);
    }

    void Clear() { size = 0; }

    void Release() {
        size = 0;
        Recycle(std::move(buffer));
        buffer = nullptr;
    }

    // Items are taken by value: one may come from this very list.
    void Add(T item) {
        if (!buffer || size == buffer.length) AllocateMore(1);
        buffer.data[size++] = std::move(item);
    }

    void AddRange(const std::vector<T>& collection, int rangeCount) {
        InsertRange(size, 0, collection, rangeCount);
    }
    void AddRange(const T* collection, int collectionLength, int rangeCount) {
        InsertRange(size, 0, collection, collectionLength, rangeCount);
    }

    // An index outside 0 .. size-1 appends.
    void Insert(int index, T item) {
        if (index < 0 || index >= size) {
            Add(std::move(item));
            return;
        }
        if (size == buffer.length) AllocateMore(1);
        for (int i = size; i > index; --i) buffer.data[i] = buffer.data[i - 1];
        buffer.data[index] = std::move(item);
        ++size;
    }

    void InsertRange(int index, const std::vector<T>& collection, int rangeCount) {
        InsertRange(index, 0, collection, rangeCount);
    }
    void InsertRange(int index, const T* collection, int collectionLength, int rangeCount) {
        InsertRange(index, 0, collection, collectionLength, rangeCount);
    }
    // The count is bounded by what the collection holds past the start index,
    // so it never reads past its end.
    void InsertRange(int index, int collectionStartIndex, const std::vector<T>& collection, int rangeCount) {
        InsertFrom(index, collectionStartIndex, collection.data(), static_cast<int>(collection.size()),
                   rangeCount);
    }
    // A null collection inserts nothing.
    void InsertRange(int index, int collectionStartIndex, const T* collection, int collectionLength,
                     int rangeCount) {
        if (!collection) return;
        InsertFrom(index, collectionStartIndex, collection, collectionLength, rangeCount);
    }

    bool Contains(const T& item) const { return IndexOf(item) >= 0; }

    int IndexOf(const T& item) const {
        if (!buffer) return -1;
        for (int i = 0; i < size; ++i)
            if (buffer.data[i] == item) return i;
        return -1;
    }

    bool Remove(const T& item) {
        if (!buffer) return false;
        const int index = IndexOf(item);
        if (index < 0) return false;
        RemoveAt(index);
        return true;
    }

    void RemoveAt(int index) {
        if (index < 0 || !buffer || index >= size) return;
        --size;
        for (int i = index; i < size; ++i) buffer.data[i] = buffer.data[i + 1];
        buffer.data[size] = T{};
    }

    T Pop() {
        if (!buffer || size == 0) return T{};
        --size;
        T item = std::move(buffer.data[size]);
        buffer.data[size] = T{};
        return item;
    }

    void Trim() {
        if (size == 0) {
            Recycle(std::move(buffer));
            buffer = nullptr;
        } else if (size < buffer.length) {
            BufferPoolNode* node = FindNode(size, size, true);
            Replace(TakeOrAllocate(node, size));
        }
    }

    // Trims, then returns the buffer itself (see the note at the top).
    Array<T> ToArray() {
        Trim();
        return buffer;
    }

    // Stable bubble sort over the first size items; allocates nothing.
    template <typename Compare>
        requires std::convertible_to<std::invoke_result_t<Compare&, const T&, const T&>, int>
    void Sort(Compare&& comparer) {
        int start = 0;
        const int max = size - 1;
        bool changed = true;
        while (changed && start < max) {
            changed = false;
            for (int i = start; i < max; ++i) {
                if (comparer(std::as_const(buffer.data[i]), std::as_const(buffer.data[i + 1])) > 0) {
                    std::swap(buffer.data[i], buffer.data[i + 1]);
                    changed = true;
                } else if (!changed) {
                    // Everything before here is in order: resume one early,
                    // where a later swap could still reach.
                    start = i == 0 ? 0 : i - 1;
                }
            }
        }
    }

    // Empties the pool of this element type and restarts its cleaner.
    static void ResetPool() {
        collectIndex = 0;
        lastCleanFrame = 0;
        _invalidNode.clear();
        _bufferMap.Reset();
    }

    // Idle arrays of exactly this length in the pool.
    static int PoolIdleCount(int length) {
        const int index = Search(length);
        return index >= 0 ? static_cast<int>(_bufferMap.buffer.data[index]->bufferPool.size()) : 0;
    }

private:
    void InsertFrom(int index, int collectionStartIndex, const T* collection, int collectionLength,
                    int rangeCount) {
        if (index < 0 || index > size)
            throw engine::ArgumentError("index " + std::to_string(index) + " out of range (size " +
                                        std::to_string(size) + ")");
        if (collectionStartIndex < 0 || collectionStartIndex > collectionLength)
            throw engine::ArgumentError("collectionStartIndex " + std::to_string(collectionStartIndex) +
                                        " out of range (length " + std::to_string(collectionLength) + ")");
        const int n = std::min(collectionLength - collectionStartIndex, rangeCount);
        if (n <= 0) return;
        if (!buffer || buffer.length < size + n) AllocateMore(size + n);
        if (index < size)
            for (int i = size - 1; i >= index; --i) buffer.data[i + n] = buffer.data[i];
        for (int i = 0; i < n; ++i) buffer.data[index + i] = collection[collectionStartIndex + i];
        size += n;
    }
    T& At(int i) const {
        if (!buffer || i < 0 || i >= buffer.length)
            throw engine::ArgumentError("index " + std::to_string(i) + " out of range (capacity " +
                                        std::to_string(buffer.length) + ")");
        return buffer.data[i];
    }

    static int CurrentFrame() { return FrameSource ? FrameSource() : 0; }

    void AllocateMore(int minimum) {
        int acceptable;
        int desired;
        if (buffer) {
            acceptable = std::max(minimum, std::max(buffer.length + 1, 32));
            desired = static_cast<int>(std::clamp<long long>(2LL * buffer.length, 32, INT_MAX));
        } else {
            acceptable = std::max(minimum, 32);
            desired = 32;
        }
        // Wide arithmetic: a huge minimum must not wrap to a small length.
        if (desired < minimum)
            desired = static_cast<int>(std::min<long long>(2LL * std::max(32, minimum) / 64 * 64, INT_MAX));
        BufferPoolNode* node = FindNode(acceptable, desired, false);
        Replace(TakeOrAllocate(node, desired));
    }

    // The node's oldest idle array, or a new one of `length`.
    static Array<T> TakeOrAllocate(BufferPoolNode* node, int length) {
        if (node->bufferPool.empty()) return Array<T>(length);
        Array<T> taken = std::move(node->bufferPool.front());
        _invalidNode.splice(_invalidNode.end(), node->bufferPool, node->bufferPool.begin());
        return taken;
    }

    void Replace(Array<T> next) {
        for (int i = 0; i < size; ++i) next.data[i] = buffer.data[i];
        Recycle(std::move(buffer));
        buffer = std::move(next);
    }

    static void Recycle(Array<T> array) {
        if (!array) return;
        BufferPoolNode* node = FindNode(array.length, array.length, true);
        if (_invalidNode.empty()) {
            node->bufferPool.push_back(std::move(array));
        } else {
            auto spare = std::prev(_invalidNode.end());
            *spare = std::move(array);
            node->bufferPool.splice(node->bufferPool.end(), _invalidNode, spare);
        }
    }

    // The index of the node of exactly `length`, or ~(insertion point).
    static int Search(int length) {
        cachedSerchNode.bufferLength = length;
        int lo = 0;
        int hi = _bufferMap.size - 1;
        while (lo <= hi) {
            const int mid = lo + (hi - lo) / 2;
            const int order = poolCompare.Compare(*_bufferMap.buffer.data[mid], cachedSerchNode);
            if (order == 0) return mid;
            if (order < 0) lo = mid + 1;
            else hi = mid - 1;
        }
        return ~lo;
    }

    static BufferPoolNode* FindNode(int minimum, int desired, bool strict) {
        Clean();
        const int frame = CurrentFrame();
        if (_bufferMap.size > 0) {
            const int found = Search(minimum);
            if (!strict) {
                for (int i = found >= 0 ? found : ~found; i < _bufferMap.size; ++i) {
                    BufferPoolNode* node = _bufferMap.buffer.data[i].get();
                    if (!node->bufferPool.empty()) {
                        node->lastUsedFrame = frame;
                        return node;
                    }
                }
            } else if (found >= 0) {
                BufferPoolNode* node = _bufferMap.buffer.data[found].get();
                node->lastUsedFrame = frame;
                return node;
            }
        }
        int insertAt = 0;
        if (_bufferMap.size > 0) {
            const int found = Search(desired);
            if (found >= 0) {
                BufferPoolNode* node = _bufferMap.buffer.data[found].get();
                node->lastUsedFrame = frame;
                return node;
            }
            insertAt = ~found;
        }
        auto created = std::make_unique<BufferPoolNode>();
        created->bufferLength = desired;
        created->lastUsedFrame = frame;
        BufferPoolNode* node = created.get();
        _bufferMap.Insert(insertAt, std::move(created));  // past the end appends
        return node;
    }

    // One node per frame: power-of-two lengths are the standard growth sizes
    // and are always kept; other lengths lose their idle arrays when unused.
    static void Clean() {
        if (_bufferMap.size == 0) return;
        const int frame = CurrentFrame();
        if (frame == lastCleanFrame) return;
        lastCleanFrame = frame;
        if (collectIndex >= _bufferMap.size) collectIndex = 0;
        BufferPoolNode* node = _bufferMap.buffer.data[collectIndex++].get();
        if ((node->bufferLength & (node->bufferLength - 1)) == 0) return;
        if (frame - node->lastUsedFrame < collectCondition) return;
        node->lastUsedFrame = frame;
        node->bufferPool.clear();
    }

    static inline int collectIndex = 0;
    static inline int lastCleanFrame = 0;
    static inline BufferPoolNode cachedSerchNode;
    static inline PoolNodeCompare poolCompare;
    static inline std::list<Array<T>> _invalidNode;
    static inline BufferPoolNodeList<std::unique_ptr<BufferPoolNode>> _bufferMap;
};

}  // namespace VKFramework
