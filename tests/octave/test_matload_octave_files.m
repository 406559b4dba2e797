## Files Octave's save writes (-v6, -v7, -v4) load to the values saved,
## Octave's own faulty forms included: char arrays whose counts it
## overstates, logical sparse stored as class uint8, several rows of
## non-ASCII text stored as its bytes. Then files made by hand in forms
## Octave does not write: big-endian, Level 4 text and sparse.
1;
function f = saved (fmt, names, values)
  f = [tempname() '.mat'];
  for k = 1:numel (names)
    s.(names{k}) = values{k};
  endfor
  save (fmt, f, '-struct', 's');
endfunction
function write_bytes (f, b)
  fid = fopen (f, 'w');
  fwrite (fid, b);
  fclose (fid);
endfunction

values = classic_values ();
## Octave's faulty forms, each followed by a variable that must survive it.
values = [values; {
  'char 3x1',            ['a'; 'b'; 'c']
  'char 1x2x2',          reshape('abcd', 1, 2, 2)
  'char rows non-ASCII', ['hé'; 'ñu']
  'char rows mixed',     ['hé'; 'abc']
  'char rows N-d',       cat(3, ['é'; 'b'], ['c'; 'ü'])
  'after them',          42
}];
names = arrayfun (@(k) sprintf ('v%d', k), 1:rows (values), 'UniformOutput', false);
for fmt = {'-v6', '-v7'}
  f = saved (fmt{1}, names, values(:, 2));
  S = matload (f);
  delete (f);
  assert (isequal (sort (fieldnames (S)), sort (names')), 'variables differ');   # save -struct sorts them
  for k = 1:rows (values)
    check_roundtrip (sprintf ('%s (%s)', values{k, 1}, fmt{1}), values{k, 2}, S.(names{k}));
  endfor
  printf ('Octave %s file: %d variables ok\n', fmt{1}, rows (values));
endfor

## -v4 holds 2-D double, char and sparse; Octave saves single and integer
## or logical scalars as double.
v4 = {
  'double',         magic(3),                magic(3)
  'complex',        [1+2i 3; 4 5-6i],        [1+2i 3; 4 5-6i]
  'empty',          zeros(0, 3),             zeros(0, 3)
  'char',           'hello',                 'hello'
  'char rows',      ['ab'; 'cd'],            ['ab'; 'cd']
  'char UTF-8',     'grüße €',               'grüße €'
  'sparse',         sparse([0 7; 8 0; 0 0]), sparse([0 7; 8 0; 0 0])
  'sparse zero',    sparse(3, 4),            sparse(3, 4)
  'sparse complex', sparse([1i 0; 0 2]),     sparse([1i 0; 0 2])
  'single',         single(2.5),             2.5
  'int8 scalar',    int8(-7),                -7
  'logical scalar', true,                    1
};
names = arrayfun (@(k) sprintf ('w%d', k), 1:rows (v4), 'UniformOutput', false);
f = saved ('-v4', names, v4(:, 2));
S = matload (f);
delete (f);
assert (isequal (sort (fieldnames (S)), sort (names')));
for k = 1:rows (v4)
  check_roundtrip (sprintf ('%s (-v4)', v4{k, 1}), v4{k, 3}, S.(names{k}));
endfor
printf ('Octave -v4 file: %d variables ok\n', rows (v4));

## Big-endian Level 5 by hand: a double matrix, a char row and a cell.
be = @(type, data) [typecast(swapbytes (uint32 ([type numel(typecast (data(:)', 'uint8'))])), 'uint8'), ...
                    typecast(swapbytes (data(:)'), 'uint8'), ...
                    zeros(1, mod (-numel (typecast (data(:)', 'uint8')), 8), 'uint8')];
be_matrix = @(cls, dims, name, varargin) ...
  [typecast(swapbytes (uint32 ([14 numel([be(6, uint32 ([cls 0])) be(5, int32 (dims)) be(1, int8 (name)) varargin{:}])])), 'uint8'), ...
   be(6, uint32 ([cls 0])), be(5, int32 (dims)), be(1, int8 (name)), varargin{:}];
header = [uint8(sprintf ('%-116s', 'MATLAB 5.0 MAT-file, made by hand')) zeros(1, 8, 'uint8') uint8([1 0 77 73])];
body = [be_matrix(6, [2 2], 'x', be(9, [1 3; 2 4])), ...
        be_matrix(4, [1 3], 'txt', be(4, uint16 ([104 8364 121]))), ...
        be_matrix(1, [1 2], 'c', be_matrix(6, [1 1], '', be(9, 7)), be_matrix(4, [1 2], '', be(4, uint16 ([111 107]))))];
f = [tempname() '.mat'];
write_bytes (f, [header body]);
S = matload (f);
delete (f);
assert (isequal (S, struct ('x', [1 3; 2 4], 'txt', 'h€y', 'c', {{7, 'ok'}})));

## Level 4 by hand, big-endian: codes below 256 as MATLAB 4 wrote them
## (233 is é), and a sparse matrix with a repeated entry (summed).
v4be = @(type, rows, cols, name, data) [typecast(swapbytes (int32 ([type rows cols 0 numel(name) + 1])), 'uint8'), ...
                                        uint8(name) 0 typecast(swapbytes (data(:)'), 'uint8')];
f = [tempname() '.mat'];
write_bytes (f, [v4be(1001, 1, 3, 'txt', [99 97 233]), ...
                 v4be(1002, 4, 3, 'sp', [2 1 5; 1 2 6; 2 2 1; 3 4 0])]);
S = matload (f);
delete (f);
assert (isequal (S.txt, 'caé'));
assert (isequal (S.sp, sparse ([2 1 2], [1 2 2], [5 6 1], 3, 4)) && issparse (S.sp));
printf ('hand-made big-endian and Level 4 files ok\n');

## Octave's save -append writes a second variable of the same name: the
## last one wins, in the first one's place.
f = [tempname() '.mat'];
a = 1; b = 2; save ('-v7', f, 'a', 'b');
a = 3; save ('-v7', '-append', f, 'a');
S = matload (f);
assert (isequal (S, struct ('a', 3, 'b', 2)));
## With no output, the variables are defined in the caller.
function defined_here (f)
  matload (f);
  assert (exist ('a', 'var') && exist ('b', 'var') && a == 3 && b == 2);
endfunction
defined_here (f);
## Names and patterns; a name without its extension.
assert (isequal (matload (f, 'b'), struct ('b', 2)));
assert (isequal (matload (f, '?'), struct ('a', 3, 'b', 2)));
assert (isequal (matload (f(1:end - 4), 'a*'), struct ('a', 3)));
delete (f);
printf ('duplicates, workspace, names ok\n');
