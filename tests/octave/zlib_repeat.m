## -*- texinfo -*-
## z = zlib_repeat (prefix, unit, count, suffix): a zlib stream whose data
## are the bytes prefix, count copies of unit, then suffix (optional), made
## without holding the data: one block of fixed codes, prefix and unit as
## literals, then copies of 258 bytes from numel (unit) back (about 150:1),
## the rest as literals.
function z = zlib_repeat (prefix, unit, count, suffix = [])
  prefix = uint8 (prefix(:)');
  suffix = uint8 (suffix(:)');
  unit = uint8 (unit(:)');
  d = numel (unit);
  assert (d >= 1 && d <= 258 && count >= 1);
  total = d * (count - 1);             # bytes the copies must make
  copies = floor (total / 258);
  rest = total - 258 * copies;
  tail = unit(mod (258 * copies + (0:rest - 1), d) + 1);
  bits = [true true false, literals([prefix unit]), ...
          repmat([code_bits(197, 8), copy_distance(d)], 1, copies), ...   # length 258 is code 285
          literals([tail suffix]), code_bits(0, 7)];                       # end of block
  bits(end + 1:8 * ceil (numel (bits) / 8)) = 0;
  deflated = uint8 ([1 2 4 8 16 32 64 128] * reshape (bits, 8, []));
  z = [uint8([120 1]) deflated adler32_bytes(prefix, unit, count, suffix)];
endfunction

## A Huffman code of n bits, most significant bit first.
function b = code_bits (v, n)
  b = logical (bitget (v, n:-1:1));
endfunction

function b = literals (bytes)
  b = false (1, 0);
  for v = double (bytes)
    if (v < 144)
      b = [b code_bits(48 + v, 8)];
    else
      b = [b code_bits(400 + v - 144, 9)];
    endif
  endfor
endfunction

## The distance code of d (5 bits) and its extra bits, least significant first.
function b = copy_distance (d)
  base = [1 2 3 4 5 7 9 13 17 25 33 49 65 97 129 193 257];
  extra = [0 0 0 0 1 1 2 2 3 3 4 4 5 5 6 6 7];
  c = find (base <= d, 1, 'last');
  b = code_bits (c - 1, 5);
  if (extra(c) > 0)
    b = [b logical(bitget(d - base(c), 1:extra(c)))];
  endif
endfunction

## Adler-32 of prefix, count copies of unit and suffix, big-endian; the
## copies are summed in closed form.
function b = adler32_bytes (prefix, unit, count, suffix)
  m = 65521;
  a = 1; s = 0;
  for v = double (prefix)
    a = mod (a + v, m); s = mod (s + a, m);
  endfor
  d = numel (unit);
  u = double (unit);
  su = mod (sum (u), m);
  tu = mod (sum ((d:-1:1) .* u), m);
  n = count;
  pairs = mod (n * (n - 1) / 2, m);
  s = mod (s + mod (n * d, m) * a + mod (mod (d * su, m) * pairs, m) + mod (n, m) * tu, m);
  a = mod (a + mod (n, m) * su, m);
  for v = double (suffix)
    a = mod (a + v, m); s = mod (s + a, m);
  endfor
  b = uint8 (bitand (bitshift (s * 65536 + a, [-24 -16 -8 0]), 255));
endfunction
