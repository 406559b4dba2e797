#include "level5_writer.h"

#include <cstring>

namespace matfile {
namespace {

constexpr uint32_t miINT8 = 1, miINT32 = 5, miUINT32 = 6, miMATRIX = 14;
constexpr uint64_t kMaxCount = UINT32_MAX - 7;  // a count and its padding
constexpr uint64_t kMaxDim = INT32_MAX;

void put32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

uint8_t *Level5Writer::grow(uint64_t bytes)
{
    if (bytes > kMaxCount + 8)
        throw TooLargeForStream{std::to_string(bytes) + " bytes in one element"};
    const size_t at = out_.size();
    out_.resize(at + static_cast<size_t>(bytes));
    return out_.data() + at;
}

size_t Level5Writer::begin_matrix()
{
    const size_t at = out_.size();
    uint8_t *p = grow(8);
    put32(p, miMATRIX);
    return at;
}

void Level5Writer::end_matrix(size_t at)
{
    const uint64_t count = out_.size() - at - 8;
    if (count > kMaxCount) throw TooLargeForStream{std::to_string(count) + " bytes in one value"};
    put32(out_.data() + at + 4, static_cast<uint32_t>(count));
}

void Level5Writer::append(const std::string &elements)
{
    if (!elements.empty()) std::memcpy(grow(elements.size()), elements.data(), elements.size());
}

void Level5Writer::empty_matrix()
{
    uint8_t *p = grow(8);
    put32(p, miMATRIX);
}

void Level5Writer::array_flags(uint32_t cls, uint32_t flags, uint32_t nzmax)
{
    uint8_t *p = grow(16);
    put32(p, miUINT32);
    put32(p + 4, 8);
    put32(p + 8, cls | flags << 8);
    put32(p + 12, nzmax);
}

void Level5Writer::dims(const std::vector<uint64_t> &d)
{
    for (uint64_t n : d)
        if (n > kMaxDim) throw TooLargeForStream{"a dimension of " + std::to_string(n)};
    uint8_t *p = data(miINT32, 4 * uint64_t(d.size()));
    for (size_t i = 0; i < d.size(); ++i) put32(p + 4 * i, static_cast<uint32_t>(d[i]));
}

void Level5Writer::text(const std::string &s)
{
    uint8_t *p = data(miINT8, s.size());
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
}

uint8_t *Level5Writer::data(uint32_t type, uint64_t bytes)
{
    if (bytes > kMaxCount) throw TooLargeForStream{std::to_string(bytes) + " bytes of data in one element"};
    const uint64_t padded = (bytes + 7) / 8 * 8;
    uint8_t *p = grow(8 + padded);
    put32(p, type);
    put32(p + 4, static_cast<uint32_t>(bytes));
    return p + 8;
}

void Level5Writer::int32_scalar(int32_t v)
{
    uint8_t *p = data(miINT32, 4);
    std::memcpy(p, &v, 4);
}

}  // namespace matfile
