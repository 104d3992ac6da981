#pragma once

#include "model/ECMPoint.h"

#include <QByteArray>
#include <QString>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

// A core's points, keyed 0..size()-1 in the order of their lines, read like
// an ordered map from key to point. Kept compact, as a download may hold
// close to a million points: the numbers in fixed blocks (growing never
// copies what is stored) and the line texts once per block as UTF-8.
class TECMPoints
{
public:
    using value_type = std::pair<int32_t, TECMPoint>;

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = TECMPoints::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;

        // The pair is made on access, so -> holds one.
        struct pointer
        {
            value_type pair;
            const value_type* operator->() const { return &pair; }
        };

        const_iterator() = default;

        reference operator*() const { return {m_key, m_points->Point(m_key)}; }
        pointer operator->() const { return {**this}; }
        reference operator[](difference_type n) const { return *(*this + n); }

        const_iterator& operator++()
        {
            ++m_key;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_key;
            return before;
        }
        const_iterator& operator--()
        {
            --m_key;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator before = *this;
            --m_key;
            return before;
        }
        const_iterator& operator+=(difference_type n)
        {
            m_key = int32_t(m_key + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator at, difference_type n) { return at += n; }
        friend const_iterator operator+(difference_type n, const_iterator at) { return at += n; }
        friend const_iterator operator-(const_iterator at, difference_type n) { return at -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return difference_type(a.m_key) - b.m_key;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b)
        {
            return a.m_key == b.m_key;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b)
        {
            return a.m_key <=> b.m_key;
        }

    private:
        friend class TECMPoints;
        const_iterator(const TECMPoints* points, int32_t key) : m_points(points), m_key(key) {}

        const TECMPoints* m_points = nullptr;
        int32_t m_key = 0;
    };

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, int32_t(m_size)}; }
    // end() when no point has that key.
    const_iterator find(int32_t key) const;
    // Raises std::out_of_range when no point has that key.
    TECMPoint at(int32_t key) const;

    // Adds the point under the next key.
    void Append(const TECMDataLine& line);
    // Gives back what growing left unused, once the last point is in.
    void Squeeze();

private:
    static constexpr int kBlockShift = 12;
    static constexpr int32_t kBlockSize = int32_t(1) << kBlockShift;

    struct TRecord
    {
        double position;
        double current;
        int32_t thirdValue;
        int32_t currentCount;
        int32_t positionCount;
        // Where this point's text ends in its block's text.
        uint32_t textEnd;
    };

    struct TBlock
    {
        std::vector<TRecord> records;
        QByteArray text;
    };

    // The key must be in range.
    TECMPoint Point(int32_t key) const;

    std::vector<TBlock> m_blocks;
    size_t m_size = 0;
};
