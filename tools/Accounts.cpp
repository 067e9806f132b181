/*
 * Makes and checks salted password hashes, and answers sign-ins from the text of an accounts list.
 * AccountLine hashes a password into one line of that list; SignInAnswer reads such lines back and
 * hands the hash it finds to PasswordMatches. Hashing and checking share Derive, and the check
 * takes the iteration count, salt and key length from the stored hash, so existing hashes still
 * match after kIterations, kSaltBytes or kKeyBytes change. No state is kept between calls.
 */
#include "Accounts.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <strings.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
constexpr int kIterations = 200000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// Hashes that ask for more work than this are not taken (a damaged or hostile file).
constexpr long kMaxIterations = 10000000;

std::string Hex(const std::vector<unsigned char>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Takes lower-case digits only, as Hex writes them. Empty text fails, so a hash with an empty salt
// or key is refused.
bool FromHex(const std::string& text, std::vector<unsigned char>* bytes) {
    if (text.empty() || text.size() % 2 != 0) return false;
    bytes->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char c = text[k];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= c - '0';
            else if (c >= 'a' && c <= 'f')
                value |= c - 'a' + 10;
            else
                return false;
        }
        bytes->push_back(static_cast<unsigned char>(value));
    }
    return true;
}

// The size of `key` on entry decides how many bytes are derived, so callers size it first.
bool Derive(const std::string& password, const std::vector<unsigned char>& salt, int iterations,
            std::vector<unsigned char>* key) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), iterations, EVP_sha256(),
                             static_cast<int>(key->size()), key->data()) == 1;
}

}  // namespace

std::string HashPassword(const std::string& password) {
    std::vector<unsigned char> salt(kSaltBytes);
    std::vector<unsigned char> key(kKeyBytes);
    if (RAND_bytes(salt.data(), kSaltBytes) != 1 || !Derive(password, salt, kIterations, &key))
        return {};
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + Hex(salt) + "$" +
           Hex(key);
}

bool PasswordMatches(const std::string& hash, const std::string& password) {
    std::vector<std::string> parts;
    std::istringstream fields(hash);
    for (std::string part; std::getline(fields, part, '$');) parts.push_back(part);
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    // At most eight digits keep the number within a long, so atol cannot overflow before the limit
    // is checked; 10000000 itself has eight.
    if (parts[1].empty() || parts[1].size() > 8 ||
        parts[1].find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long iterations = std::atol(parts[1].c_str());
    std::vector<unsigned char> salt, stored;
    if (iterations < 1 || iterations > kMaxIterations || !FromHex(parts[2], &salt) ||
        !FromHex(parts[3], &stored))
        return false;
    // Derived at the stored key's length, so that both buffers have the size the comparison reads.
    std::vector<unsigned char> key(stored.size());
    if (!Derive(password, salt, static_cast<int>(iterations), &key)) return false;
    return CRYPTO_memcmp(key.data(), stored.data(), key.size()) == 0;
}

std::string AccountLine(const std::string& email, const std::string& userId,
                        const std::string& password) {
    const std::string hash = HashPassword(password);
    return hash.empty() ? std::string() : email + " " + userId + " " + hash + "\n";
}

std::string SignInAnswer(const std::string& accounts, const std::string& email,
                         const std::string& password) {
    if (email.empty()) return "Invalid Username";
    std::istringstream lines(accounts);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, id, hash;
        // A line with fewer than three fields, a blank one included, is passed over.
        if (!(fields >> address >> id >> hash)) continue;
        if (strcasecmp(address.c_str(), email.c_str()) != 0) continue;
        // The first line with the address decides; a later line for the same address is not looked
        // at.
        return PasswordMatches(hash, password) ? id : "Invalid Password";
    }
    return "Invalid Username";
}
