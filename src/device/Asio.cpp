// Asio's own code, compiled once for every program here rather than in each
// file that includes <asio.hpp> (ASIO_SEPARATE_COMPILATION).
#include <asio/impl/src.hpp>
