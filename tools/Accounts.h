#pragma once

#include <string>

// The content server's accounts: a file kept apart from the site it serves, one account a
// line: the e-mail address, the user id and the password's hash, separated by blanks.
// A hash is "pbkdf2-sha256$<iterations>$<salt>$<key>" (salt and key in hexadecimal): the
// password stretched with PBKDF2 over HMAC-SHA-256 and a random salt of its own.

// The hash of `password` under a fresh random salt; empty when no random bytes could be
// had.
std::string HashPassword(const std::string& password);

// Whether `password` matches the stored hash (compared in constant time). False for a
// hash that does not read.
bool PasswordMatches(const std::string& hash, const std::string& password);

// The account line of an address, a user id and a password.
std::string AccountLine(const std::string& email, const std::string& userId,
                        const std::string& password);

// The sign-in answer for `email` and `password` from the accounts text: the user id, or
// "Invalid Password", or "Invalid Username" (also for an empty address). Addresses
// compare without regard to letter case.
std::string SignInAnswer(const std::string& accounts, const std::string& email,
                         const std::string& password);
