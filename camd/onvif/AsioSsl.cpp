// Asio's TLS code, compiled once beside the face that serves HTTPS rather
// than in each file that includes <asio/ssl.hpp> (ASIO_SEPARATE_COMPILATION).
#include <asio/ssl/impl/src.hpp>
