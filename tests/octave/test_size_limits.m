## A stream may make only as much as its own bytes justify: 1 GiB, and 64
## bytes more per input byte. Compressed streams that would make far more
## (every byte of deflate can stand for ~1000 of data, each of which can
## become hundreds of bytes of host arrays) are refused with
## bytes2value:tooLarge before they are built; legitimate large values stay
## under the limit.
el = @mi_element; mat = @mi_matrix; str = @mi_stream;
compressed = @(z) str (el (15, z));
bare = uint8 ([14 0 0 0 0 0 0 0]);   # an empty value, as a bare matrix tag

## A cell of n bare empties, compressed: 8 n inflated bytes, about 5 n bytes
## of deflate, 480 bytes of host memory for each element.
function s = cell_of_empties (n)
  head = mi_matrix (1, 0, [1 n]);
  head(5:8) = typecast (uint32 (numel (head) - 8 + 8 * n), 'uint8');
  s = mi_stream (mi_element (15, zlib_repeat (head, uint8 ([14 0 0 0 0 0 0 0]), n)));
endfunction

## A 1 x n string array of empty strings: its saved uint64 words are 1, 2,
## 1, n and n zero lengths (mi_string's form, made directly). The subsystem
## that holds them is compressed.
function s = string_array (n)
  words = [uint64([1 2 1 n]) zeros(1, n, 'uint64')];
  empty_struct = mi_matrix (2, 0, [1 0], mi_element (5, int32 (1)), mi_element (1, int8 ([])));
  sub = struct ('names', {{'any', 'string'}}, 'classes', [0 2], 'objects', [1 1 0 1], ...
                'type1', {{[1 1 0]}}, 'type2', {{}}, 'dynamic', {{}}, ...
                'values', {{mi_matrix(15, 0, [1 numel(words)], mi_element (13, words))}}, ...
                'defaults', {{empty_struct}}, ...
                'version', 4);
  value = mi_opaque ('MCOS', 'string', mi_ref ([1 1], 1, 1));
  plain = mcos_stream (value, sub);
  ss = plain(9 + numel (value):end);
  at = strfind (char (ss), char (typecast (uint64 ([1 2 1 n]), 'uint8'))) + 31;
  assert (numel (at) == 1 && all (ss(at + 1:at + 8 * n) == 0));
  z = zlib_repeat (ss(1:at), zeros (1, 8, 'uint8'), n, ss(at + 8 * n + 1:end));
  s = [plain(1:8 + numel (value)) mi_element(15, z)];
endfunction

## The same shapes, small, are good streams.
assert (isequal (bytes2value (cell_of_empties (1000)), cell (1, 1000)));
assert (isequal (bytes2value (string_array (3)), {'', '', ''}));

## Refused: what the issue found (10^7 empties in 117 KB took 4.7 GB), here
## 3,000,000 in 160 KB; 150 MB of zeros stored as uint8 for a double matrix
## (1.2 GB) in 1 MB; 3,000,000 strings from zero lengths in 160 KB.
n = 1.5e8;
head = mat (6, 0, [n 1]);
head(5:8) = typecast (uint32 (numel (head) - 8 + 8 + n), 'uint8');
zeros_matrix = compressed (zlib_repeat ([head typecast(uint32([2 n]), 'uint8')], zeros (1, 8, 'uint8'), n / 8));
hostile = {
  'cell of 3e6 empties', cell_of_empties(3e6)
  '1.2 GB double matrix of zeros', zeros_matrix
  'string array of 3e6', string_array(3e6)
};
for k = 1:rows (hostile)
  [label, s] = hostile{k, :};
  try
    msg = expect_error ('bytes2value:tooLarge', @bytes2value, s);
  catch err
    error ('%s (%d-byte stream): %s', label, numel (s), err.message);
  end_try_catch
  if (isempty (regexp (msg, sprintf ('input of %d bytes.*at byte \\d+', numel (s)), 'once')))
    error ('%s: the message does not give the input size and a byte offset: %s', label, msg);
  endif
endfor

## Under the floor: a cellstr of 10^6 short strings, compressed to 50 KB.
n = 1e6;
head = mat (1, 0, [1 n]);
abc = mat (4, 0, [1 3], el (16, uint8 ('abc')));
head(5:8) = typecast (uint32 (numel (head) - 8 + numel (abc) * n), 'uint8');
y = bytes2value (compressed (zlib_repeat (head, abc, n)));
assert (iscellstr (y) && isequal (size (y), [1 n]) && all (strcmp (y, 'abc')));
printf ('size limits: %d refused, a cellstr of %d decoded: ok\n', rows (hostile), n);
