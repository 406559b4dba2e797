## The forms MATLAB's writers put in MAT files, made by hand, each read in
## both byte orders, plain (-v6) and compressed (-v7), by matload and
## matwhos: numbers stored narrower than their class, the small element
## form, every char storage, sparse and struct variants. Then what lies
## around the variables (checksums, padding, tails, the header's version
## written the other way round), and Level 4 type codes.
1;
## One element, in the given byte order; small: the 4-byte form.
function e = el (type, data, big, small = false)
  if (big && ! (isa (data, 'uint8') || isa (data, 'int8')))
    data = swapbytes (data);
  endif
  bytes = typecast (data(:)', 'uint8');
  n = numel (bytes);
  if (small)
    e = [word(type + 65536 * n, big) bytes zeros(1, 4 - n, 'uint8')];
  else
    e = [word([type n], big) bytes zeros(1, mod (-n, 8), 'uint8')];
  endif
endfunction
function w = word (v, big)
  w = uint32 (v);
  if (big)
    w = swapbytes (w);
  endif
  w = typecast (w, 'uint8');
endfunction
## A miMATRIX: class, flag byte (or {flags, nzmax}), dims, name, parts.
function m = mx (cls, flags, dims, name, big, varargin)
  nz = 0;
  if (iscell (flags))
    [flags, nz] = flags{:};
  endif
  body = [el(6, uint32 ([cls + 256 * flags, nz]), big), el(5, int32 (dims), big), ...
          el(1, uint8 (name), big, numel (name) <= 4), varargin{:}];
  m = [word([14 numel(body)], big) body];
endfunction
## A miCOMPRESSED element around the bytes b (zlib data made here).
function c = zipped (b, big)
  z = zlib_repeat (b(1:end - 1), b(end), 1);
  c = [word([15 numel(z)], big) z];
endfunction
function b = level5 (big, varargin)
  mark = uint8 ([0 1 73 77]);
  if (big)
    mark = uint8 ([1 0 77 73]);
  endif
  b = [uint8(sprintf ('%-116s', 'MATLAB 5.0 MAT-file, Platform: GLNXA64, Created on: Sun Dec 13 05:00:00 2026')) ...
       repmat(uint8 (' '), 1, 8) mark varargin{:}];
endfunction

u8 = @uint8;
## name, the variable 'v' in a byte order, its value, and MATLAB's size
## where Octave's differs (char beyond ASCII)
forms = {
  'double as miUINT8',           @(b) mx(6, 0, [2 2], 'v', b, el(2, u8([1 3 2 4]), b)),                       [1 2; 3 4], []
  'double -1 as small miINT16',  @(b) mx(6, 0, [1 1], 'v', b, el(3, int16(-1), b, true)),                     -1, []
  'complex as miINT32, miUINT32', @(b) mx(6, 8, [1 1], 'v', b, el(5, int32(-70000), b, true), el(6, uint32(4e9), b, true)), -70000 + 4e9i, []
  'complex, parts narrowed apart', @(b) mx(6, 8, [1 2], 'v', b, el(2, u8([1 3]), b, true), el(3, int16([-2 300]), b, true)), [1-2i 3+300i], []
  'single as miUINT8',           @(b) mx(7, 0, [1 2], 'v', b, el(2, u8([7 8]), b, true)),                     single([7 8]), []
  'int16 as miUINT8',            @(b) mx(10, 0, [1 2], 'v', b, el(2, u8([1 200]), b, true)),                  int16([1 200]), []
  'int64 as miINT32',            @(b) mx(14, 0, [1 1], 'v', b, el(5, int32(-9), b, true)),                    int64(-9), []
  'uint64 beyond 2^53',          @(b) mx(15, 0, [1 1], 'v', b, el(13, uint64(2^60) + 1, b)),                  uint64(2^60) + 1, []
  'logical',                     @(b) mx(9, 2, [1 3], 'v', b, el(2, u8([1 0 1]), b, true)),                   logical([1 0 1]), []
  'empty, 0 bytes of miUINT8',   @(b) mx(6, 0, [0 0], 'v', b, el(2, u8([]), b)),                              [], []
  'empty, small element',        @(b) mx(6, 0, [1 0], 'v', b, el(2, u8([]), b, true)),                        zeros(1, 0), []
  'N-d as miUINT8',              @(b) mx(6, 0, [1 2 2], 'v', b, el(2, u8(1:4), b, true)),                     reshape(1:4, 1, 2, 2), []
  'sparse, values miUINT8',      @(b) mx(5, {16, 2}, [2 2], 'v', b, el(5, int32([0 1]), b), el(5, int32([0 1 2]), b), el(2, u8([5 6]), b, true)), sparse([1 2], [1 2], [5 6]), []
  'sparse complex, narrowed',    @(b) mx(5, {24, 2}, [2 2], 'v', b, el(5, int32([0 1]), b), el(5, int32([0 1 2]), b), el(2, u8([5 6]), b, true), el(3, int16([-1 0]), b, true)), sparse([1 2], [1 2], [5-1i 6]), []
  'sparse logical',              @(b) mx(5, {18, 2}, [2 2], 'v', b, el(5, int32([1 0]), b), el(5, int32([0 1 2]), b), el(2, u8([1 1]), b, true)), sparse(logical([0 1; 1 0])), []
  'sparse all zero, nzmax 1',    @(b) mx(5, {16, 1}, [3 4], 'v', b, el(5, int32([]), b), el(5, int32(zeros(1, 5)), b), el(9, [], b)), sparse(3, 4), []
  'sparse nzmax over the count', @(b) mx(5, {16, 5}, [2 2], 'v', b, el(5, int32([0 1 0 0 0]), b), el(5, int32([0 1 2]), b), el(9, [5 6 0 0 0], b)), sparse([1 2], [1 2], [5 6]), []
  'sparse 0x0',                  @(b) mx(5, {16, 0}, [0 0], 'v', b, el(5, int32([]), b), el(5, int32(0), b, true), el(9, [], b)), sparse(0, 0), []
  'char miUINT16 (-v6)',         @(b) mx(4, 0, [1 5], 'v', b, el(4, uint16('hello'), b)),                     'hello', []
  'char -v6 under UTF-8, packed', @(b) mx(4, 0, [1 4], 'v', b, el(4, uint16([116 104 hex2dec('C3A9') hex2dec('C3BC')]), b)), 'théü', [1 4]
  'char miUINT16, not packed',   @(b) mx(4, 0, [1 2], 'v', b, el(4, uint16([hex2dec('C3A9') 233]), b, true)), [char([236 142 169]) 'é'], [1 2]
  'char miUTF8',                 @(b) mx(4, 0, [2 3], 'v', b, el(16, u8('adbecf'), b)),                       ['abc'; 'def'], []
  'char miUTF16',                @(b) mx(4, 0, [1 3], 'v', b, el(17, uint16([104 233 8364]), b)),             'hé€', [1 3]
  'char miUTF32 beyond the BMP', @(b) mx(4, 0, [1 3], 'v', b, el(18, uint32([97 128512]), b)),                'a😀', [1 3]
  'char miUINT8 (Latin-1)',      @(b) mx(4, 0, [1 4], 'v', b, el(2, u8([99 97 102 233]), b, true)),           'café', [1 4]
  'char 2x2 beyond the BMP',     @(b) mx(4, 0, [2 2], 'v', b, el(17, uint16([55357 55357 56832 56833]), b)),  ['😀'; '😁'], [2 2]
  'char small miUTF16',          @(b) mx(4, 0, [1 1], 'v', b, el(17, uint16(8364), b, true)),                 '€', [1 1]
  'char 0x0, no data element',   @(b) mx(4, 0, [0 0], 'v', b),                                                '', []
  'struct, names 2 bytes apart', @(b) mx(2, 0, [1 1], 'v', b, el(5, int32(2), b, true), el(1, [u8('a') 0 u8('b') 0], b, true), mx(6, 0, [1 1], '', b, el(2, u8(1), b, true)), mx(6, 0, [0 0], '', b)), struct('a', 1, 'b', []), []
  'struct 0x0 without fields',   @(b) mx(2, 0, [0 0], 'v', b, el(5, int32(1), b, true), el(1, u8([]), b)),    struct([]), []
  'struct 0x0 with fields',      @(b) mx(2, 0, [0 0], 'v', b, el(5, int32(3), b, true), el(1, [u8('ab') 0 u8('cd') 0], b)), struct('ab', {}, 'cd', {}), []
  'cell 0x0',                    @(b) mx(1, 0, [0 0], 'v', b),                                                {}, []
};
containers = {'little-endian', false, false; 'big-endian', true, false; ...
              'little-endian, compressed', false, true; 'big-endian, compressed', true, true};
for k = 1:rows (forms)
  [label, make, want, wsize] = forms{k, :};
  if (isempty (wsize))
    wsize = size (want);
  endif
  for c = 1:rows (containers)
    [cname, big, comp] = containers{c, :};
    m = make (big);
    if (comp)
      m = zipped (m, big);
    endif
    f = temp_file_of (level5 (big, m));
    what = sprintf ('%s (%s)', label, cname);
    S = check_warnings (what, @() matload (f), {});
    assert (isequal (fieldnames (S), {'v'}) && same_value (S.v, want), '%s: wrong value', what);
    info = matwhos (f);
    assert (isequal (info.size, wsize) && strcmp (info.class, class (want)) ...
            && info.sparse == issparse (want) && info.complex == iscomplex (want), '%s: matwhos', what);
    delete (f);
  endfor
endfor
printf ('MATLAB''s element forms: %d, in 4 containers each, ok\n', rows (forms));

## Flags and names: the global flag (said by matwhos), a 4-byte name in
## the small form, an old-style class object.
f = temp_file_of (level5 (false, mx(6, 4, [1 1], 'gvar', false, el(9, 2.5, false)), ...
                        mx(3, 0, [1 1], 'obj', false, el(1, u8('pnt'), false, true), el(5, int32(2), false, true), ...
                           el(1, [u8('x') 0 u8('y') 0], false, true), mx(6, 0, [1 1], '', false, el(2, u8(1), false, true)), ...
                           mx(6, 0, [1 1], '', false, el(2, u8(2), false, true)))));
S = check_warnings ('global, old-style class', @() matload (f), {'matload:objectAsStruct'});
assert (isequal (S, struct ('gvar', 2.5, 'obj', struct ('x', 1, 'y', 2))));
info = matwhos (f);
assert (isequal ([info.global], [true false]) && isequal ({info.class}, {'double', 'pnt'}));
delete (f);
printf ('global flag, small names, old-style class ok\n');

## Around the variables: what is read, and what is said.
a = mx(6, 0, [1 1], 'a', false, el(2, u8(1), false, true));
b = mx(6, 0, [1 2], 'b', false, el(2, u8([2 3]), false, true));
za = zipped (a, false);
z = za(9:end);
wrap = @(z) [word([15 numel(z)], false) z];
bad_sum = z;
bad_sum(end) = bitxor (bad_sum(end), 255);
zab = zipped (mx(6, 0, [1 1], 'a', true, el(2, u8(1), true, true)), true);
zbb = zipped (mx(6, 0, [1 1], 'b', true, el(2, u8(2), true, true)), true);
big_header = level5 (true);
## file bytes, variables expected, warnings
around = {
  'Adler-32 wrong',                 level5(false, wrap(bad_sum), b),                    struct('a', 1, 'b', [2 3]), {'matload:badChecksum'}
  'Adler-32 missing',               level5(false, wrap(z(1:end - 4)), b),               struct('a', 1, 'b', [2 3]), {'matload:badChecksum'}
  'Adler-32 cut',                   level5(false, wrap(z(1:end - 2)), b),               struct('a', 1, 'b', [2 3]), {'matload:badChecksum'}
  'deflate data cut',               level5(false, wrap(z(1:end - 8)), b),               struct('b', [2 3]),         {'matload:skippedVariable'}
  'bytes after the zlib stream',    level5(false, wrap([z u8([0 0 0 0])]), b),          struct('a', 1, 'b', [2 3]), {}
  'compressed, padded to 8',        level5(false, za, zeros(1, mod (-numel (za), 8), 'uint8'), b), struct('a', 1, 'b', [2 3]), {}
  'big-endian, padded to 8',        [big_header zab zeros(1, mod (-numel (zab), 8), 'uint8') zbb], struct('a', 1, 'b', 2), {}
  'big-endian, not padded',         [big_header zab zbb],                               struct('a', 1, 'b', 2),     {}
  'zeros after the last variable',  level5(false, za, b, zeros(1, 13, 'uint8')),        struct('a', 1, 'b', [2 3]), {}
  'other bytes after it',           level5(false, za, b, u8('garbage!')),               struct('a', 1, 'b', [2 3]), {'matload:truncated'}
  'version written the other way',  [level5(false)(1:124) u8([1 0 73 77]) a],           struct('a', 1),             {}
  'subsystem offset all zeros',     [level5(false)(1:116) zeros(1, 8, 'uint8') u8([0 1 73 77]) a], struct('a', 1), {}
};
for k = 1:rows (around)
  [label, bytes, want, warns] = around{k, :};
  f = temp_file_of (bytes);
  S = check_warnings (label, @() matload (f), warns);
  assert (same_value (S, want), '%s: wrong variables', label);
  evalc ('info = matwhos (f);');   # its warnings are load's, less the checksum
  assert (all (ismember (fieldnames (want), {info.name})), '%s: matwhos', label);
  delete (f);
endfor
printf ('around the variables: %d cases ok\n', rows (around));

## Level 4: every precision with each kind MATLAB wrote, both byte orders.
precisions = {'double', 'single', 'int32', 'int16', 'uint16', 'uint8'};
kinds = {
  ## T, imagf, rows, cols, stored values, value
  0, 0, 2, 3, [1 4 2 5 3 6],                          [1 2 3; 4 5 6]
  0, 1, 1, 2, [1 2 7 8],                              [1+7i 2+8i]
  1, 0, 1, 2, double('ab'),                           'ab'
  2, 0, 3, 3, [2 1 3 1 2 4 5 6 0],                    sparse([2 1], [1 2], [5 6], 3, 4)
};
for big = [false true]
  for p = 0:5
    for k = 1:rows (kinds)
      [t, imagf, r, c, vals, want] = kinds{k, :};
      data = cast (vals, precisions{p + 1});
      head = int32 ([1000 * big + 10 * p + t, r, c, imagf, 2]);
      if (big)
        head = swapbytes (head);
        data = swapbytes (data);
      endif
      f = temp_file_of ([typecast(head, 'uint8') u8('x') 0 typecast(data, 'uint8')]);
      what = sprintf ('Level 4 type %d, imagf %d', 1000 * big + 10 * p + t, imagf);
      S = check_warnings (what, @() matload (f), {});
      assert (same_value (S.x, want), '%s: wrong value', what);
      info = matwhos (f);
      assert (isequal (info.size, size (want)) && info.complex == iscomplex (want), '%s: matwhos', what);
      delete (f);
    endfor
  endfor
endfor
## VAX and Cray number formats: refused by name, alone or after a matrix.
good = [typecast(int32 ([0 1 1 0 2]), 'uint8') u8('y') 0 typecast(3.5, 'uint8')];
for m = {2, 'VAX D-float'; 3, 'VAX G-float'; 4, 'Cray'}'
  [code, name] = m{:};
  other = [typecast(int32 ([1000 * code 1 1 0 2]), 'uint8') u8('x') 0 zeros(1, 8, 'uint8')];
  f = temp_file_of (other);
  msg = expect_error ('matload:badFile', @matload, f);
  assert (! isempty (strfind (msg, name)) && ! isempty (strfind (msg, 'at byte 0')), msg);
  fid = fopen (f, 'w');
  fwrite (fid, [good other]);
  fclose (fid);
  S = check_warnings (name, @() matload (f), {'matload:truncated'});
  assert (isequal (S, struct ('y', 3.5)));
  out = evalc ('matload (f);');
  assert (! isempty (strfind (out, name)), out);
  delete (f);
endfor
printf ('Level 4 type codes ok\n');

## Level 4 sizes that no data back: a 0 x 10^9 text matrix is made without
## a row of 10^9, and a sparse matrix naming 2^31 - 1 columns (16 GB of
## column starts from 40 bytes) is refused by the memory budget.
empty_text = [typecast(int32 ([1 0 1e9 0 2]), 'uint8') u8('t') 0];
wide_sparse = [typecast(int32 ([2 1 3 0 2]), 'uint8') u8('s') 0 typecast([1 2147483647 0], 'uint8')];
f = temp_file_of ([empty_text wide_sparse good]);
S = check_warnings ('Level 4 sizes', @() matload (f), {'matload:skippedVariable'});
assert (isequal (fieldnames (S), {'t'; 'y'}) && isequal (size (S.t), [0 1e9]) && ischar (S.t) && S.y == 3.5);
msg = expect_error ('matload:tooLarge', @matload, f, 's');
printf ('Level 4 sizes without data ok\n');
