/*
 * Holds the RFC vectors as plain hexadecimal C strings, one aggregate per vector, for tests to
 * decode and compare with what the protocol code computes. RealVector carries a registration and a
 * login from their inputs through the intermediate keys to the final messages and keys. FakeVector
 * stops at the server's KE2. Nothing here decodes or checks the strings, so each value has to be
 * turned from hex into bytes by its reader before use.
 */
#pragma once

// The test vectors of OPAQUE-3DH for ristretto255-SHA512 (RFC 9807,
// appendix D: real vectors 1 and 2, fake vector 1), in hexadecimal as
// printed there. All use the identity as key stretching function and the
// context "OPAQUE-POC".
namespace opaque_vectors {

// Hex-encoded like every other value here, so it needs the same hex decoding before it can serve
// as the context bytes; it is kept once for all three vectors rather than stored in each one.
inline constexpr const char* kContext = "4f50415155452d504f43";

// The tables below use positional aggregate initialization, so the order of these members is what
// assigns each string. The "// name" labels in the tables are not checked by the compiler, so
// reordering or inserting a member here silently shifts every later value into the wrong field.
struct RealVector {
  // A readable label, not hex, and the only member that must not be hex-decoded.
  const char* name;
  // May be nullptr, as in the first vector where the identity is nil, so readers must test for
  // nullptr before decoding instead of treating it as a string; the same holds for
  // server_identity.
  const char* client_identity;
  const char* server_identity;
  // Spread over two adjacent literals, which the compiler joins into one string; every long value
  // below is split the same way, so the split points carry no meaning.
  const char* oprf_seed;
  // The same value in every vector, real and fake.
  const char* credential_identifier;
  const char* password;
  // The envelope string of each real vector begins with exactly this value, and
  // registration_upload contains it where its envelope starts.
  const char* envelope_nonce;
  // Appears verbatim in KE2 directly after KE2's first 64 hex digits, in both real vectors.
  const char* masking_nonce;
  const char* server_private_key;
  // Also the closing part of registration_response.
  const char* server_public_key;
  // Appears verbatim inside KE2, later than the masking nonce.
  const char* server_nonce;
  // Appears verbatim in KE1 directly after KE1's first 64 hex digits.
  const char* client_nonce;
  const char* client_keyshare_seed;
  const char* server_keyshare_seed;
  // The fixed blind for the registration run; blind_login below belongs to the login run, so each
  // must be fed to its own step.
  const char* blind_registration;
  const char* blind_login;
  // Also the opening part of registration_upload.
  const char* client_public_key;
  const char* auth_key;
  // Equal in both real vectors, as are export_key, oprf_key, registration_request,
  // registration_response and KE1. The two vectors share every input except the identities, and
  // these values come out the same.
  const char* randomized_password;
  // Begins with envelope_nonce, but the rest differs between the two real vectors, so the
  // identities change it while leaving randomized_password unchanged.
  const char* envelope;
  const char* handshake_secret;
  const char* server_mac_key;
  const char* client_mac_key;
  const char* oprf_key;
  const char* registration_request;
  // Ends with server_public_key.
  const char* registration_response;
  // Starts with client_public_key and ends with the whole envelope.
  const char* registration_upload;
  const char* KE1;
  // The two real vectors' KE2 share their start, the masking nonce and the server nonce, but
  // differ in the other regions.
  const char* KE2;
  // Differs between the two real vectors, as do session_key, handshake_secret and both MAC keys.
  const char* KE3;
  const char* export_key;
  const char* session_key;
};

// Has no password, envelope, KE3 or output keys, and its last value is KE2, so only the server
// side up to KE2 can be checked against it. It is filled by the same positional initialization, so
// member order matters here too.
struct FakeVector {
  const char* name;
  const char* client_identity;
  const char* server_identity;
  const char* oprf_seed;
  const char* credential_identifier;
  const char* masking_nonce;
  // Given directly here, whereas RealVector has only the client public key.
  const char* client_private_key;
  const char* client_public_key;
  const char* server_private_key;
  const char* server_public_key;
  const char* server_nonce;
  const char* client_keyshare_seed;
  const char* server_keyshare_seed;
  // RealVector has no such member; here it is given as an input.
  const char* masking_key;
  const char* KE1;
  // As in the real vectors, KE2 contains masking_nonce directly after its first 64 hex digits, and
  // server_nonce later.
  const char* KE2;
};

// An inline variable, so including this header from several test files still yields one array.
// std::size gives 2 here.
inline const RealVector kRealVectors[] = {
    {
        "Real Test Vector 1",
        nullptr, // client_identity: nil
        nullptr, // server_identity: nil
        // oprf_seed
        "f433d0227b0b9dd54f7c4422b600e764e47fb503f1f9a0f0a47c6606b054a7fdc65347f1a08f277e"
        "22358bbabe26f823fca82c7848e9a75661f4ec5d5c1989ef",
        // credential_identifier
        "31323334",
        // password
        "436f7272656374486f72736542617474657279537461706c65",
        // envelope_nonce
        "ac13171b2f17bc2c74997f0fce1e1f35bec6b91fe2e12dbd323d23ba7a38dfec",
        // masking_nonce
        "38fe59af0df2c79f57b8780278f5ae47355fe1f817119041951c80f612fdfc6d",
        // server_private_key
        "47451a85372f8b3537e249d7b54188091fb18edde78094b43e2ba42b5eb89f0d",
        // server_public_key
        "b2fe7af9f48cc502d016729d2fe25cdd433f2c4bc904660b2a382c9b79df1a78",
        // server_nonce
        "71cd9960ecef2fe0d0f7494986fa3d8b2bb01963537e60efb13981e138e3d4a1",
        // client_nonce
        "da7e07376d6d6f034cfa9bb537d11b8c6b4238c334333d1f0aebb380cae6a6cc",
        // client_keyshare_seed
        "82850a697b42a505f5b68fcdafce8c31f0af2b581f063cf1091933541936304b",
        // server_keyshare_seed
        "05a4f54206eef1ba2f615bc0aa285cb22f26d1153b5b40a1e85ff80da12f982f",
        // blind_registration
        "76cfbfe758db884bebb33582331ba9f159720ca8784a2a070a265d9c2d6abe01",
        // blind_login
        "6ecc102d2e7a7cf49617aad7bbe188556792d4acd60a1a8a8d2b65d4b0790308",
        // client_public_key
        "76a845464c68a5d2f7e442436bb1424953b17d3e2e289ccbaccafb57ac5c3675",
        // auth_key
        "6cd32316f18d72a9a927a83199fa030663a38ce0c11fbaef82aa90037730494fc555c4d495062845"
        "16edd1628c27965b7555a4ebfed2223199f6c67966dde822",
        // randomized_password
        "aac48c25ab036e30750839d31d6e73007344cb1155289fb7d329beb932e9adeea73d5d5c22a0ce19"
        "52f8aba6d66007615cd1698d4ac85ef1fcf150031d1435d9",
        // envelope
        "ac13171b2f17bc2c74997f0fce1e1f35bec6b91fe2e12dbd323d23ba7a38dfec634b0f5b96109c19"
        "8a8027da51854c35bee90d1e1c781806d07d49b76de6a28b8d9e9b6c93b9f8b64d16dddd9c5bfb5f"
        "ea48ee8fd2f75012a8b308605cdd8ba5",
        // handshake_secret
        "81263cb85a0cfa12450f0f388de4e92291ec4c7c7a0878b624550ff528726332f1298fc6cc822a43"
        "2c89504347c7a2ccd70316ae3da6a15e0399e6db3f7c1b12",
        // server_mac_key
        "0d36b26cfe38f51f804f0a9361818f32ee1ce2a4e5578653b527184af058d3b2d8075c296fd84d24"
        "677913d1baa109290cd81a13ed383f9091a3804e65298dfc",
        // client_mac_key
        "91750adbac54a5e8e53b4c233cc8d369fe83b0de1b6a3cd85575eeb0bb01a6a90a086a2cf5fe75ff"
        "f2a9379c30ba9049510a33b5b0b1444a88800fc3eee2260d",
        // oprf_key
        "5d4c6a8b7c7138182afb4345d1fae6a9f18a1744afbcc3854f8f5a2b4b4c6d05",
        // registration_request
        "5059ff249eb1551b7ce4991f3336205bde44a105a032e747d21bf382e75f7a71",
        // registration_response
        "7408a268083e03abc7097fc05b587834539065e86fb0c7b6342fcf5e01e5b019b2fe7af9f48cc502"
        "d016729d2fe25cdd433f2c4bc904660b2a382c9b79df1a78",
        // registration_upload
        "76a845464c68a5d2f7e442436bb1424953b17d3e2e289ccbaccafb57ac5c36751ac5844383c77080"
        "77dea41cbefe2fa15724f449e535dd7dd562e66f5ecfb95864eadddec9db5874959905117dad40a4"
        "524111849799281fefe3c51fa82785c5ac13171b2f17bc2c74997f0fce1e1f35bec6b91fe2e12dbd"
        "323d23ba7a38dfec634b0f5b96109c198a8027da51854c35bee90d1e1c781806d07d49b76de6a28b"
        "8d9e9b6c93b9f8b64d16dddd9c5bfb5fea48ee8fd2f75012a8b308605cdd8ba5",
        // KE1
        "c4dedb0ba6ed5d965d6f250fbe554cd45cba5dfcce3ce836e4aee778aa3cd44dda7e07376d6d6f03"
        "4cfa9bb537d11b8c6b4238c334333d1f0aebb380cae6a6cc6e29bee50701498605b2c085d7b241ca"
        "15ba5c32027dd21ba420b94ce60da326",
        // KE2
        "7e308140890bcde30cbcea28b01ea1ecfbd077cff62c4def8efa075aabcbb47138fe59af0df2c79f"
        "57b8780278f5ae47355fe1f817119041951c80f612fdfc6dd6ec60bcdb26dc455ddf3e718f102049"
        "0c192d70dfc7e403981179d8073d1146a4f9aa1ced4e4cd984c657eb3b54ced3848326f70331953d"
        "91b02535af44d9fedc80188ca46743c52786e0382f95ad85c08f6afcd1ccfbff95e2bdeb015b166c"
        "6b20b92f832cc6df01e0b86a7efd92c1c804ff865781fa93f2f20b446c8371b671cd9960ecef2fe0"
        "d0f7494986fa3d8b2bb01963537e60efb13981e138e3d4a1c4f62198a9d6fa9170c42c3c71f1971b"
        "29eb1d5d0bd733e40816c91f7912cc4a660c48dae03e57aaa38f3d0cffcfc21852ebc8b405d15bd6"
        "744945ba1a93438a162b6111699d98a16bb55b7bdddfe0fc5608b23da246e7bd73b47369169c5c90",
        // KE3
        "4455df4f810ac31a6748835888564b536e6da5d9944dfea9e34defb9575fe5e2661ef61d2ae3929b"
        "cf57e53d464113d364365eb7d1a57b629707ca48da18e442",
        // export_key
        "1ef15b4fa99e8a852412450ab78713aad30d21fa6966c9b8c9fb3262a970dc62950d4dd4ed625982"
        "29b1b72794fc0335199d9f7fcc6eaedde92cc04870e63f16",
        // session_key
        "42afde6f5aca0cfa5c163763fbad55e73a41db6b41bc87b8e7b62214a8eedc6731fa3cb857d657ab"
        "9b3764b89a84e91ebcb4785166fbb02cedfcbdfda215b96f",
    },
    {
        "Real Test Vector 2",
        // client_identity
        "616c696365",
        // server_identity
        "626f62",
        // oprf_seed
        "f433d0227b0b9dd54f7c4422b600e764e47fb503f1f9a0f0a47c6606b054a7fdc65347f1a08f277e"
        "22358bbabe26f823fca82c7848e9a75661f4ec5d5c1989ef",
        // credential_identifier
        "31323334",
        // password
        "436f7272656374486f72736542617474657279537461706c65",
        // envelope_nonce
        "ac13171b2f17bc2c74997f0fce1e1f35bec6b91fe2e12dbd323d23ba7a38dfec",
        // masking_nonce
        "38fe59af0df2c79f57b8780278f5ae47355fe1f817119041951c80f612fdfc6d",
        // server_private_key
        "47451a85372f8b3537e249d7b54188091fb18edde78094b43e2ba42b5eb89f0d",
        // server_public_key
        "b2fe7af9f48cc502d016729d2fe25cdd433f2c4bc904660b2a382c9b79df1a78",
        // server_nonce
        "71cd9960ecef2fe0d0f7494986fa3d8b2bb01963537e60efb13981e138e3d4a1",
        // client_nonce
        "da7e07376d6d6f034cfa9bb537d11b8c6b4238c334333d1f0aebb380cae6a6cc",
        // client_keyshare_seed
        "82850a697b42a505f5b68fcdafce8c31f0af2b581f063cf1091933541936304b",
        // server_keyshare_seed
        "05a4f54206eef1ba2f615bc0aa285cb22f26d1153b5b40a1e85ff80da12f982f",
        // blind_registration
        "76cfbfe758db884bebb33582331ba9f159720ca8784a2a070a265d9c2d6abe01",
        // blind_login
        "6ecc102d2e7a7cf49617aad7bbe188556792d4acd60a1a8a8d2b65d4b0790308",
        // client_public_key
        "76a845464c68a5d2f7e442436bb1424953b17d3e2e289ccbaccafb57ac5c3675",
        // auth_key
        "6cd32316f18d72a9a927a83199fa030663a38ce0c11fbaef82aa90037730494fc555c4d495062845"
        "16edd1628c27965b7555a4ebfed2223199f6c67966dde822",
        // randomized_password
        "aac48c25ab036e30750839d31d6e73007344cb1155289fb7d329beb932e9adeea73d5d5c22a0ce19"
        "52f8aba6d66007615cd1698d4ac85ef1fcf150031d1435d9",
        // envelope
        "ac13171b2f17bc2c74997f0fce1e1f35bec6b91fe2e12dbd323d23ba7a38dfec1ac902dc5589e9a5"
        "f0de56ad685ea8486210ef41449cd4d8712828913c5d2b680b2b3af4a26c765cff329bfb66d38ecf"
        "1d6cfa9e7a73c222c6efe0d9520f7d7c",
        // handshake_secret
        "5e723bed1e5276de2503419eba9da61ead573109c401226832398c7e08155b885bfe7bc93451f9d8"
        "87a0c1d0c19233e40a8e47b347a9ac3907f94032a4cff64f",
        // server_mac_key
        "dad66bb9251073d17a13f8e5500f36e5998e3cde520ca0738e7085af62fd97812eb79a745c94d0bf"
        "8a6ac17f980cf435504cf64041eeb6bb237796d2c7f81e9a",
        // client_mac_key
        "f816fe2914f7c5b29852385615d7c7f31ac122adf202d7ccd497606d7aabd48930323d1d02b1cc9e"
        "cd456c4de6f46c7950becb18bffd921dd5876381b5486ffe",
        // oprf_key
        "5d4c6a8b7c7138182afb4345d1fae6a9f18a1744afbcc3854f8f5a2b4b4c6d05",
        // registration_request
        "5059ff249eb1551b7ce4991f3336205bde44a105a032e747d21bf382e75f7a71",
        // registration_response
        "7408a268083e03abc7097fc05b587834539065e86fb0c7b6342fcf5e01e5b019b2fe7af9f48cc502"
        "d016729d2fe25cdd433f2c4bc904660b2a382c9b79df1a78",
        // registration_upload
        "76a845464c68a5d2f7e442436bb1424953b17d3e2e289ccbaccafb57ac5c36751ac5844383c77080"
        "77dea41cbefe2fa15724f449e535dd7dd562e66f5ecfb95864eadddec9db5874959905117dad40a4"
        "524111849799281fefe3c51fa82785c5ac13171b2f17bc2c74997f0fce1e1f35bec6b91fe2e12dbd"
        "323d23ba7a38dfec1ac902dc5589e9a5f0de56ad685ea8486210ef41449cd4d8712828913c5d2b68"
        "0b2b3af4a26c765cff329bfb66d38ecf1d6cfa9e7a73c222c6efe0d9520f7d7c",
        // KE1
        "c4dedb0ba6ed5d965d6f250fbe554cd45cba5dfcce3ce836e4aee778aa3cd44dda7e07376d6d6f03"
        "4cfa9bb537d11b8c6b4238c334333d1f0aebb380cae6a6cc6e29bee50701498605b2c085d7b241ca"
        "15ba5c32027dd21ba420b94ce60da326",
        // KE2
        "7e308140890bcde30cbcea28b01ea1ecfbd077cff62c4def8efa075aabcbb47138fe59af0df2c79f"
        "57b8780278f5ae47355fe1f817119041951c80f612fdfc6dd6ec60bcdb26dc455ddf3e718f102049"
        "0c192d70dfc7e403981179d8073d1146a4f9aa1ced4e4cd984c657eb3b54ced3848326f70331953d"
        "91b02535af44d9fea502150b67fe36795dd8914f164e49f81c7688a38928372134b7dccd50e09f8f"
        "ed9518b7b2f94835b3c4fe4c8475e7513f20eb97ff0568a39caee3fd6251876f71cd9960ecef2fe0"
        "d0f7494986fa3d8b2bb01963537e60efb13981e138e3d4a1c4f62198a9d6fa9170c42c3c71f1971b"
        "29eb1d5d0bd733e40816c91f7912cc4a292371e7809a9031743e943fb3b56f51de903552fc91fba4"
        "e7419029951c3970b2e2f0a9dea218d22e9e4e0000855bb6421aa3610d6fc0f4033a6517030d4341",
        // KE3
        "7a026de1d6126905736c3f6d92463a08d209833eb793e46d0f7f15b3e0f62c7643763c02bbc6b8d3"
        "d15b63250cae98171e9260f1ffa789750f534ac11a0176d5",
        // export_key
        "1ef15b4fa99e8a852412450ab78713aad30d21fa6966c9b8c9fb3262a970dc62950d4dd4ed625982"
        "29b1b72794fc0335199d9f7fcc6eaedde92cc04870e63f16",
        // session_key
        "ae7951123ab5befc27e62e63f52cf472d6236cb386c968cc47b7e34f866aa4bc7638356a73cfce92"
        "becf39d6a7d32a1861f12130e824241fe6cab34fbd471a57",
    },
};

// One entry, with both identities set, unlike the first real vector. Another entry needs all 16
// members in the FakeVector order.
inline const FakeVector kFakeVectors[] = {
    {
        "Fake Test Vector 1",
        // client_identity
        "616c696365",
        // server_identity
        "626f62",
        // oprf_seed
        "743fc168d1f826ad43738933e5adb23da6fb95f95a1b069f0daa0522d0a78b617f701fc6aa46d3e7"
        "981e70de7765dfcd6b1e13e3369a582eb8dc456b10aa53b0",
        // credential_identifier
        "31323334",
        // masking_nonce
        "9c035896a043e70f897d87180c543e7a063b83c1bb728fbd189c619e27b6e5a6",
        // client_private_key
        "2b98980aa95ab53a0f39f0291903d2fdf04b00c167f0814169922df873002409",
        // client_public_key
        "84f43f9492e19c22d8bdaa4447cc3d4db1cdb5427a9f852c4707921212c36251",
        // server_private_key
        "c788585ae8b5ba2942b693b849be0c0426384e41977c18d2e81fbe30fd7c9f06",
        // server_public_key
        "825f832667480f08b0c9069da5083ac4d0e9ee31b49c4e0310031fea04d52966",
        // server_nonce
        "1e10f6eeab2a7a420bf09da9b27a4639645622c46358de9cf7ae813055ae2d12",
        // client_keyshare_seed
        "a270dc715dc2b4612bc7864312a05c3e9788ee1bad1f276d1e15bdeb4c355e94",
        // server_keyshare_seed
        "360b0937f47d45f6123a4d8f0d0c0814b6120d840ebb8bc5b4f6b62df07f78c2",
        // masking_key
        "39ebd51f0e39a07a1c2d2431995b0399bca9996c5d10014d6ebab4453dc10ce5cef38ed3df6e56bf"
        "ff40c2d8dd4671c2b4cf63c3d54860f31fe40220d690bb71",
        // KE1
        "b0a26dcaca2230b8f5e4b1bcab9c84b586140221bb8b2848486874b0be44890542d4e61ed3f8d64c"
        "dd3b9d153343eca15b9b0d5e388232793c6376bd2d9cfd0ab641d7f20a245a09f1d4dbb6e301661a"
        "f7f352beb0791d055e48d3645232f77f",
        // KE2
        "928f79ad8df21963e91411b9f55165ba833dea918f441db967cdc09521d229259c035896a043e70f"
        "897d87180c543e7a063b83c1bb728fbd189c619e27b6e5a632b5ab1bff96636144faa4f9f9afaac7"
        "5dd88ea99cf5175902ae3f3b2195693f165f11929ba510a5978e64dcdabecbd7ee1e4380ce270e58"
        "fea58e6462d92964a1aaef72698bca1c673baeb04cc2bf7de5f3c2f5553464552d3a0f7698a9ca7f"
        "9c5e70c6cb1f706b2f175ab9d04bbd13926e816b6811a50b4aafa9799d5ed7971e10f6eeab2a7a42"
        "0bf09da9b27a4639645622c46358de9cf7ae813055ae2d1298251c5ba55f6b0b2d58d9ff0c88fe41"
        "76484be62a96db6e2a8c4d431bd1bf27fe6c1d0537603835217d42ebf7b2581982732e74892fd282"
        "11b31ed33863f0beaf75ba6f59474c0aaf9d78a60a9b2f4cd24d7ab54131b3c8efa192df6b72db4c",
    },
};

} // namespace opaque_vectors
