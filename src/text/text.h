// Text and Bytes: the two value types every layer of the player passes around.
//
// A Text is a byte string in code page 936 (GB18030 on this platform): lengths and
// positions count bytes, positions are 1-based and -1 means "not found". A byte of
// 0x80 or more leads a double-byte character. The empty text and "no text" are the
// same value. A Text never holds a zero byte: texts are made from zero-terminated data.
//
// Bytes is a counted block of raw bytes (file contents, tag bytes, pictures) that may
// hold zero bytes.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace mf {

class Text {
public:
    Text() = default;
    // Bytes up to the first zero byte.
    Text(const char* zero_terminated) : bytes_(zero_terminated ? zero_terminated : "") {}
    explicit Text(std::string_view bytes) : bytes_(bytes.substr(0, bytes.find('\0'))) {}
    explicit Text(std::string&& bytes) : bytes_(std::move(bytes)) { cut_at_zero(); }

    const std::string& bytes() const { return bytes_; }
    std::string_view view() const { return bytes_; }
    const char* c_str() const { return bytes_.c_str(); }
    int length() const { return static_cast<int>(bytes_.size()); }
    bool empty() const { return bytes_.empty(); }
    // Byte at 1-based position p; 0 outside the text.
    unsigned char at(int p) const {
        return p >= 1 && p <= length() ? static_cast<unsigned char>(bytes_[p - 1]) : 0;
    }

    Text& operator+=(const Text& other) { bytes_ += other.bytes_; return *this; }
    friend Text operator+(Text a, const Text& b) { a += b; return a; }
    friend bool operator==(const Text&, const Text&) = default;
    friend std::strong_ordering operator<=>(const Text& a, const Text& b) { return a.bytes_ <=> b.bytes_; }

private:
    void cut_at_zero() {
        if (auto z = bytes_.find('\0'); z != std::string::npos) bytes_.resize(z);
    }
    std::string bytes_;
};

// True when the byte leads a double-byte character of code page 936.
inline bool is_lead_byte(unsigned char b) { return b >= 0x80; }

// An allocator whose resize leaves new elements uninitialised, so that a block can be
// sized and then filled (by a read) without being zeroed first.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// The storage of Bytes: a vector of bytes that resize does not zero.
using ByteVector = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

class Bytes {
public:
    Bytes() = default;
    explicit Bytes(ByteVector data) : data_(std::move(data)) {}
    explicit Bytes(const std::vector<std::uint8_t>& data) : data_(data.begin(), data.end()) {}
    Bytes(const std::uint8_t* p, std::size_t n) : data_(p, p + n) {}
    Bytes(std::initializer_list<std::uint8_t> list) : data_(list) {}
    static Bytes of(std::string_view s) {
        return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    }

    int length() const { return static_cast<int>(data_.size()); }
    bool empty() const { return data_.empty(); }
    const std::uint8_t* data() const { return data_.data(); }
    std::uint8_t* data() { return data_.data(); }
    ByteVector& vector() { return data_; }
    const ByteVector& vector() const { return data_; }
    std::string_view view() const {
        return {reinterpret_cast<const char*>(data_.data()), data_.size()};
    }
    // Byte at 1-based position p; 0 outside the block.
    std::uint8_t at(int p) const {
        return p >= 1 && p <= length() ? data_[static_cast<std::size_t>(p - 1)] : 0;
    }

    Bytes& operator+=(const Bytes& other) {
        data_.insert(data_.end(), other.data_.begin(), other.data_.end());
        return *this;
    }
    friend Bytes operator+(Bytes a, const Bytes& b) { a += b; return a; }
    friend bool operator==(const Bytes&, const Bytes&) = default;

private:
    ByteVector data_;
};

}  // namespace mf
