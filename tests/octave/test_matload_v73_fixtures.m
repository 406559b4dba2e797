## MATLAB-written v7.3 files: every variable loads as the same variable of
## the v7 twin (saved in the same second by the same script) does, with the
## same warnings, and matwhos lists each as it lists the twin's. The two
## damaged files lose their one variable, said, not the call.
dir_mat = fixture_dir ('mat', 'v7.3 MAT file fixtures');
if (isempty (dir_mat))
  return;
endif
S = 'matload:objectAsStruct';
E = 'matload:skippedVariable';
## topic, warnings of the whole file (as for the v7 twin)
cases = {
  'basic',             {}
  'string',            {}
  'maps',              {}
  'time',              {}
  'tables',            {S}
  'enum',              {S, S, S}
  'function_handles',  {S, 'matload:approximateHandle'}
  'user_defined',      {S, S, S}
  'dynamic',           {S}
  'type_systems',      {E, E}
};
files = dir (fullfile (dir_mat, 'matio_*_v73.mat'));
assert (numel (files) == rows (cases), 'a _v73 fixture without a row here');
for k = 1:rows (cases)
  [topic, warns] = cases{k, :};
  f73 = fullfile (dir_mat, ['matio_' topic '_v73.mat']);
  f7 = fullfile (dir_mat, ['matio_' topic '_v7.mat']);
  got = check_warnings ([topic ' v7.3'], @() matload (f73), warns);
  old = warning ('off', 'all');
  want = matload (f7);
  warning (old);
  ## HDF5 lists a file's variables by name, not in save order.
  names = sort (fieldnames (want));
  if (! isequal (fieldnames (got), names))
    error ('%s: variables %s, expected %s', topic, strjoin (fieldnames (got)', ' '), strjoin (names', ' '));
  endif
  for j = 1:numel (names)
    if (! same_value (got.(names{j}), want.(names{j})))
      error ('%s: variable %s differs from the v7 twin''s', topic, names{j});
    endif
  endfor
  ## The listing, read without the data.
  a = matwhos (f73);
  b = matwhos (f7);
  [~, order] = sort ({b.name});
  b = b(order);
  for j = 1:numel (b)
    x = a(j);
    y = b(j);
    if (! strcmp (x.name, y.name) || ! isequal (x.size, y.size) || x.bytes != y.bytes || ! strcmp (x.class, y.class) ...
        || x.sparse != y.sparse || x.complex != y.complex || x.global != y.global)
      error ('%s: matwhos of %s: %s %d %s, the twin''s %s %d %s', topic, y.name, mat2str (x.size), x.bytes, x.class, ...
             mat2str (y.size), y.bytes, y.class);
    endif
  endfor
  printf ('%s v7.3: %d variables as the v7 twin\n', topic, numel (names));
endfor

## Selected variables: only those, by name or pattern.
u = matload (fullfile (dir_mat, 'matio_basic_v73.mat'), 'int8_*', 'cell_nested');
assert (isequal (fieldnames (u), {'cell_nested'; 'int8_array'; 'int8_scalar'}));

## The damaged files: a metadata version no release wrote, and a reference to
## an object the table lacks. Their one variable is skipped, said; asked for
## by name, it is an error.
for name = {'matio_corrupted_subsystem.mat', 'matio_corrupted_mcos_object_metadata.mat'}
  f = fullfile (dir_mat, name{1});
  got = check_warnings (name{1}, @() matload (f), {E});
  assert (isempty (fieldnames (got)), '%s: a value came back', name{1});
  msg = expect_error ('matload:badVariable', @() matload (f, 'var'));
  assert (! isempty (strfind (msg, f)) && ! isempty (strfind (msg, 'var')), msg);
  info = matwhos (f);
  assert (numel (info) == 1 && strcmp (info.class, 'datetime'), '%s: listing', name{1});
endfor
printf ('damaged v7.3 files refused cleanly\n');
